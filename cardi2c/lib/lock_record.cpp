// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/lock_record.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/warning.h"

// The owner's number and the unrecoverable mark are read from glibc's
// mutex words (a robust mutex's word carries its owner's thread id for the
// kernel's sake): this record is glibc's.
#ifndef __GLIBC__
#error "the lock record reads glibc's mutex words"
#endif

namespace cardi2c {

namespace {

constexpr std::uint32_t kLayout = (sizeof(pthread_mutex_t) << 8) | sizeof(void*);

std::atomic_ref<std::uint32_t> MarkOf(LockRecord& record) {
    return std::atomic_ref<std::uint32_t>(record.Mark);
}

std::atomic_ref<std::uint32_t> HeldOf(LockRecord& record) {
    return std::atomic_ref<std::uint32_t>(record.Held);
}

std::atomic_ref<std::uint32_t> FlockUsersOf(LockRecord& record) {
    return std::atomic_ref<std::uint32_t>(record.FlockUsers);
}

// How a taker waits for a mutex that is held. A hold lasts from well
// under a microsecond (the simulated card) to a few milliseconds (a batch
// on a slow bus), and a release that must wake a sleeper costs a system
// call, many times the shortest hold. So a taker sleeps and looks again
// at growing intervals for up to kPollFor, which costs the holder
// nothing, and only then sleeps on the mutex, whose holder then wakes it.
// It does not spin: with several waiters, spinners take the processors
// and the cache line that the holder needs, and hand the lock (and the
// block's lines) over at every release (8 programs: 0.70 of one program's
// transfers with 64 looks before the first nap, 0.95 without). Naps from
// 50 us to 1 ms wake waiters less often than from 2 us to 256 us, which
// on a loaded machine take processors from the holder (8 programs at a
// load of 15 on 15 processors: 0.89-0.92 against 0.85-0.87). The holder
// mostly takes the lock again at once; a waiter comes in when its look
// finds it free.
constexpr long kFirstNap = 50000;  // ns
constexpr long kLongestNap = 1000000;
constexpr auto kPollFor = std::chrono::milliseconds(5);

void Warn(const RecordPlace& place, const std::string& what) {
    common::Warn("lock record " + place.Name + " " + what);
}

// A robust, process-shared mutex in the record's room, free.
bool MakeMutex(LockRecord& record) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        return false;
    }
    const bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                      pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                      (std::memset(record.Room, 0, sizeof record.Room),
                       pthread_mutex_init(&record.Mutex, &attributes) == 0);
    pthread_mutexattr_destroy(&attributes);
    return made;
}

bool Taken(LockRecord& record, int result) {
    if (result == EOWNERDEAD) {
        // The holder died. What it may have left half done in the table
        // is the undo record's to put back.
        pthread_mutex_consistent(&record.Mutex);
        result = 0;
    }
    if (result == 0) {
        // Before FlockWanted reads FlockUsers: one of the two sides sees
        // the other (WantFlock stores in the other order).
        HeldOf(record).store(HolderTag(), std::memory_order_seq_cst);
    }
    return result == 0;
}

// Whether `tid` runs in this namespace with the record mapped; true where
// that cannot be told (no /proc: then whether the number is in use).
bool Runs(pid_t tid, const RecordPlace& place) {
    const std::string proc = place.Proc;
    const std::string statPath = proc + "/" + std::to_string(tid) + "/stat";
    const int stat = open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (stat < 0) {
        if (errno == ENOENT && access((proc + "/self/stat").c_str(), F_OK) == 0) {
            return false;
        }
        return kill(tid, 0) == 0 || errno == EPERM;
    }
    char text[512];
    const ssize_t size = read(stat, text, sizeof text - 1);
    close(stat);
    if (size > 0) {
        text[size] = '\0';
        // The state follows the command's closing parenthesis: a zombie
        // has let go of nothing, and holds nothing either.
        if (const char* end = std::strrchr(text, ')'); end != nullptr && end[1] == ' ') {
            if (end[2] == 'Z' || end[2] == 'X' || end[2] == 'x') {
                return false;
            }
        }
    }
    // A number reused by another program: it does not have the record.
    const int maps =
        open((proc + "/" + std::to_string(tid) + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return true;
    }
    const std::string wanted = "/dev/shm" + place.Name;
    std::string window;
    char chunk[4096];
    bool found = false;
    ssize_t got = 0;
    while (!found && (got = read(maps, chunk, sizeof chunk)) > 0) {
        window.append(chunk, static_cast<std::size_t>(got));
        found = window.find(wanted) != std::string::npos;
        if (window.size() > wanted.size()) {
            window.erase(0, window.size() - wanted.size());
        }
    }
    close(maps);
    return found || got < 0;
}

// Whether any process but this one has the record open (each has it
// share-flocked for its life): false only when that is surely so.
bool OthersHaveIt(const RecordPlace& place) {
    if (place.RecordFd < 0) {
        return true;
    }
    const bool alone = flock(place.RecordFd, LOCK_EX | LOCK_NB) == 0;
    // A conversion that failed may have let go of the shared lock too.
    FlockRetried(place.RecordFd, LOCK_SH);
    return !alone;
}

// The mutex made anew, under the block's flock, when `stillSo` still holds
// there (another taker may have remade it and taken it meanwhile): waiters
// asleep on the old word are woken to try the new one.
template <typename Check>
bool Remake(LockRecord& record, const RecordPlace& place, Check stillSo) {
    if (!FlockRetried(place.BlockFd, LOCK_EX)) {
        return false;
    }
    bool remade = false;
    if (stillSo()) {
        remade = MakeMutex(record);
        HeldOf(record).store(0, std::memory_order_relaxed);
        syscall(SYS_futex, &record.Mutex.__data.__lock, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
    flock(place.BlockFd, LOCK_UN);
    return remade;
}

// A deadline `wait` from now on the clock of pthread_mutex_timedlock, the
// realtime one (not clocklock's monotonic: ThreadSanitizer does not see a
// mutex taken by clocklock). A jump of the clock only moves one look at
// the owner sooner or later.
timespec After(std::chrono::milliseconds wait) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long nanoseconds = static_cast<long long>(now.tv_nsec) +
                                  static_cast<long long>(wait.count() % 1000) * 1000000LL;
    now.tv_sec += static_cast<time_t>(wait.count() / 1000 + nanoseconds / 1000000000LL);
    now.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    return now;
}

}  // namespace

void MakeIfNew(LockRecord& record) {
    if (MarkOf(record).load(std::memory_order_acquire) == kLockMark) {
        return;
    }
    if (MakeMutex(record)) {
        record.Layout = kLayout;
        MarkOf(record).store(kLockMark, std::memory_order_release);
    }
}

bool Usable(const LockRecord& record) {
    return MarkOf(const_cast<LockRecord&>(record)).load(std::memory_order_acquire) == kLockMark &&
           record.Layout == kLayout;
}

std::uint32_t HolderTag() {
    static const std::uint32_t tag = [] {
        char link[64] = {};
        const ssize_t size = readlink("/proc/self/ns/pid", link, sizeof link - 1);
        const char* number = size > 0 ? std::strchr(link, '[') : nullptr;
        const unsigned long long inode =
            number != nullptr ? std::strtoull(number + 1, nullptr, 10) : 0;
        const auto tag = static_cast<std::uint32_t>(inode);
        return tag > 1 ? tag : 1U;
    }();
    return tag;
}

pid_t OwnerOf(const LockRecord& record) {
    // glibc's mutex: the lock word carries the owner's thread id in a
    // robust mutex (as the kernel's robust futexes need it), a plain
    // mutex keeps it in __owner once taken.
    constexpr int kRobust = 16;  // glibc's PTHREAD_MUTEX_ROBUST_NORMAL_NP bit of __kind
    const auto& data = record.Mutex.__data;
    const int word = __atomic_load_n(&data.__lock, __ATOMIC_RELAXED);
    const int kind = __atomic_load_n(&data.__kind, __ATOMIC_RELAXED);
    if ((kind & kRobust) != 0) {
        return static_cast<pid_t>(static_cast<unsigned>(word) & FUTEX_TID_MASK);
    }
    return word == 0 ? 0 : static_cast<pid_t>(__atomic_load_n(&data.__owner, __ATOMIC_RELAXED));
}

namespace {

enum class Owner { kRuns, kGone, kElsewhere };

// The owner as this process can judge it: running here, surely gone, or
// of another pid namespace while other programs have the record open (one
// of them, or one this process cannot see, may hold it).
Owner Judged(const LockRecord& record, const RecordPlace& place) {
    const pid_t owner = OwnerOf(record);
    if (owner <= 0) {
        // A locked word with no owner said: nobody took it through the
        // mutex's own calls.
        return Owner::kGone;
    }
    if (Runs(owner, place)) {
        return Owner::kRuns;
    }
    const std::uint32_t held =
        std::atomic_ref<std::uint32_t>(const_cast<LockRecord&>(record).Held).load();
    // This namespace's tag, or none (0, or an earlier build's 1, which ran
    // where its users run): the number is this namespace's, and runs
    // nowhere here. Another namespace's tag: only that nobody else has the
    // record open tells that its holder is gone.
    if (held <= 1 || held == HolderTag()) {
        return Owner::kGone;
    }
    return OthersHaveIt(place) ? Owner::kElsewhere : Owner::kGone;
}

}  // namespace

bool OwnerGone(const LockRecord& record, const RecordPlace& place) {
    return Judged(record, place) == Owner::kGone;
}

namespace {

// Whether the mutex has been left unrecoverable. Asked of glibc's owner
// field, not by a trylock: glibc's trylock of such a mutex answers
// ENOTRECOVERABLE and leaves its word locked by the caller.
bool NotRecoverable(const LockRecord& record) {
    constexpr int kNotRecoverable = 0x7ffffffe;  // glibc's PTHREAD_MUTEX_NOTRECOVERABLE
    return __atomic_load_n(&record.Mutex.__data.__owner, __ATOMIC_RELAXED) == kNotRecoverable;
}

// The mutex tried once where Held says it is free: 0 when taken, EBUSY when
// held, or the error of a mutex that cannot be had.
int TryWhereFree(LockRecord& record) {
    if (HeldOf(record).load(std::memory_order_relaxed) != 0) {
        return EBUSY;
    }
    const int result = pthread_mutex_trylock(&record.Mutex);
    return Taken(record, result) ? 0 : result;
}

}  // namespace

bool Take(LockRecord& record, const RecordPlace& place) {
    int result = pthread_mutex_trylock(&record.Mutex);
    if (Taken(record, result)) {
        return true;
    }
    const auto pollEnd = std::chrono::steady_clock::now() + kPollFor;
    for (long nap = kFirstNap; result == EBUSY && std::chrono::steady_clock::now() < pollEnd;
         nap = std::min(2 * nap, kLongestNap)) {
        const timespec pause{0, nap};
        nanosleep(&pause, nullptr);
        result = TryWhereFree(record);
    }
    if (result == 0) {
        return true;
    }
    bool toldWaiting = false;
    for (int failures = 0; failures < 3;) {
        if (result == EBUSY) {
            const timespec deadline = After(place.Patience);
            result = pthread_mutex_timedlock(&record.Mutex, &deadline);
            if (Taken(record, result)) {
                return true;
            }
        }
        const pid_t owner = OwnerOf(record);
        if (result == ETIMEDOUT && !NotRecoverable(record)) {
            result = EBUSY;
            if (owner == static_cast<pid_t>(gettid())) {
                Warn(place, "is held by this very thread, through another mapping of the block");
                return false;
            }
            const Owner judged = Judged(record, place);
            if (judged == Owner::kGone) {
                if (Remake(record, place,
                           [&] { return OwnerOf(record) == owner && OwnerGone(record, place); })) {
                    Warn(place, "was held by process " + std::to_string(owner) +
                                    ", which no longer runs; its mutex is made anew");
                }
            } else if (!toldWaiting) {
                toldWaiting = true;
                Warn(place, "is held by process " + std::to_string(owner) +
                                (judged == Owner::kRuns
                                     ? ", which still runs; waiting for it"
                                     : " of another pid namespace, while other programs have it "
                                       "open; waiting for it"));
            }
            continue;
        }
        // Left unrecoverable (a holder died and the next one gave up), or
        // not a mutex of ours at all: made anew if it is still so.
        ++failures;
        const int cause = result == ETIMEDOUT ? ENOTRECOVERABLE : result;
        result = EBUSY;
        const bool remade = Remake(record, place, [&] {
            if (NotRecoverable(record)) {
                return true;
            }
            const int again = pthread_mutex_trylock(&record.Mutex);
            if (again == 0 || again == EOWNERDEAD) {
                if (again == EOWNERDEAD) {
                    pthread_mutex_consistent(&record.Mutex);
                }
                pthread_mutex_unlock(&record.Mutex);
                return false;
            }
            return again != EBUSY;
        });
        if (remade) {
            Warn(place, std::string("could not be taken (") + std::strerror(cause) +
                            "); its mutex is made anew");
        }
    }
    Warn(place, "cannot be taken; the block's lock is not held");
    return false;
}

void Give(LockRecord& record) {
    HeldOf(record).store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&record.Mutex);
}

bool FlockWanted(const LockRecord& record) {
    return std::atomic_ref<std::uint32_t>(const_cast<LockRecord&>(record).FlockUsers)
               .load(std::memory_order_seq_cst) != 0;
}

bool TakeFlockToo(LockRecord& record, int blockFd) {
    HeldOf(record).store(0, std::memory_order_seq_cst);
    const bool taken = FlockRetried(blockFd, LOCK_EX);
    HeldOf(record).store(HolderTag(), std::memory_order_relaxed);
    return taken;
}

void WantFlock(LockRecord& record) {
    if (FlockUsersOf(record).load(std::memory_order_relaxed) != 0) {
        return;
    }
    FlockUsersOf(record).store(1, std::memory_order_seq_cst);
    // A holder that took the mutex before it could see the word holds
    // without the flock: it is let go before this hold begins. One that
    // sees it waits for the flock with Held at 0 (shared_memory.cpp).
    for (int i = 0; i < 100000 && HeldOf(record).load(std::memory_order_seq_cst) != 0; ++i) {
        usleep(100);
    }
}

bool FlockRetried(int fd, int operation) {
    int result = 0;
    while ((result = flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

// Every ProcessLock of the process, for the fork handlers.
class ProcessLocks {
  public:
    static ProcessLocks& All() {
        static ProcessLocks* all = [] {
            auto* made = new ProcessLocks;  // never destroyed: locks of statics end after it
            pthread_atfork(&Prepare, &Parent, &Child);
            return made;
        }();
        return *all;
    }

    void Add(ProcessLock* lock) {
        const std::lock_guard guard(mutex_);
        lock->next_ = first_;
        if (first_ != nullptr) {
            first_->previous_ = lock;
        }
        first_ = lock;
    }

    void Remove(ProcessLock* lock) {
        const std::lock_guard guard(mutex_);
        if (lock->previous_ != nullptr) {
            lock->previous_->next_ = lock->next_;
        } else {
            first_ = lock->next_;
        }
        if (lock->next_ != nullptr) {
            lock->next_->previous_ = lock->previous_;
        }
    }

  private:
    static void Prepare() { All().mutex_.lock(); }
    static void Parent() { All().mutex_.unlock(); }
    static void Child() {
        ProcessLocks& all = All();
        for (ProcessLock* lock = all.first_; lock != nullptr; lock = lock->next_) {
            lock->StartAfresh();
        }
        all.mutex_.unlock();
    }

    std::mutex mutex_;
    ProcessLock* first_ = nullptr;
};

ProcessLock::ProcessLock(void (*afresh)(void*), void* context)
    : afresh_(afresh), context_(context) {
    ProcessLocks::All().Add(this);
}

ProcessLock::~ProcessLock() {
    ProcessLocks::All().Remove(this);
}

void ProcessLock::StartAfresh() {
    // Only the forking thread runs in the child: whoever held the old
    // mutex is not there to let go of it. It is not destroyed (it may be
    // locked), only made again in place.
    ::new (static_cast<void*>(&mutex_)) std::recursive_mutex;
    if (afresh_ != nullptr) {
        afresh_(context_);
    }
}

}  // namespace cardi2c

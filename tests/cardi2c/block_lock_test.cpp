// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The block's lock across programs: the lock record's mutex, which the
// programs of this library queue on; the block's flock only where a
// library cannot use that mutex. Each program runs in a child with an
// alarm, and the test waits for each with a deadline of its own, so that a
// wait that never ends is a failure that names what hung.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "cardi2c/lib/library.h"
#include "cardi2c/lib/lock_record.h"
#include "cardi2c/lib/shared_memory.h"
#include "support/temp_dir.h"

namespace {

using cardi2c::LockRecord;
using cardi2c::SharedMemory;

constexpr int kSteps = 3000;
constexpr int kDeadline = 30;  // seconds, for every wait of a test

class BlockLock : public ::testing::Test {
  protected:
    BlockLock() {
        const SharedMemory made = SharedMemory::Open(name);
        EXPECT_NE(made.Object(), nullptr);
        void* shared =
            mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        counter = static_cast<volatile long*>(shared);
    }
    ~BlockLock() override {
        munmap(const_cast<long*>(counter), sizeof(long));
        testing_support::RemoveSharedObjects(name);
    }

    // One step on a number that two programs change: read, let the other
    // one run, write. Only a lock that keeps them apart keeps every step.
    void Step() const {
        const long seen = *counter;
        sched_yield();
        *counter = seen + 1;
    }

    // Runs `body` in a child that the alarm ends after 30 s; its pid.
    static pid_t Program(const std::function<int()>& body) {
        const pid_t child = fork();
        if (child == 0) {
            alarm(kDeadline);
            _exit(body());
        }
        return child;
    }

    // The exit code of a program, or 128 + its signal; 128 + SIGALRM when
    // its alarm ended a wait that did not end (said as such).
    static int Outcome(pid_t child, const char* what = "a program") {
        int status = 0;
        waitpid(child, &status, 0);
        const int outcome = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        if (outcome == 128 + SIGALRM) {
            ADD_FAILURE() << what << " hung: its " << kDeadline << " s alarm ended it";
        }
        return outcome;
    }

    // A byte from a program's pipe, waited for at most the programs'
    // deadline: false, naming what did not come, when it does not.
    static bool Await(int fd, const char* what) {
        pollfd one{fd, POLLIN, 0};
        char byte = 0;
        if (poll(&one, 1, kDeadline * 1000) != 1 || read(fd, &byte, 1) != 1) {
            ADD_FAILURE() << "hung: " << what << " did not come within " << kDeadline << " s";
            return false;
        }
        return true;
    }

    // kSteps steps, each under the lock of a program of this library,
    // with its stderr in `said` when one is given.
    int StepsSaying(const std::string& said) const {
        if (!said.empty()) {
            dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        }
        return StepsOfThisLibrary();
    }

    // kSteps steps, each under the lock of a program of this library.
    int StepsOfThisLibrary() const {
        SharedMemory memory = SharedMemory::Open(name);
        for (int i = 0; i < kSteps; ++i) {
            if (!memory.Lock()) {
                return 3;
            }
            Step();
            memory.Unlock();
        }
        return 0;
    }

    // A mapping of the lock record, as a test looks at it from outside.
    LockRecord* MapRecord(int flags = O_RDWR) const {
        const int fd = shm_open(cardi2c::LockObjectName(name).c_str(), flags, 0);
        if (fd < 0) {
            return nullptr;
        }
        void* address =
            mmap(nullptr, sizeof(LockRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return address == MAP_FAILED ? nullptr : static_cast<LockRecord*>(address);
    }

    std::string name = testing_support::UniqueShmName();
    volatile long* counter = nullptr;
};

// A library that cannot use the record's mutex (another layout) holds the
// flock, as ours does where its record is unusable, and says so in the
// record: from then on our holders take the flock too.
TEST_F(BlockLock, KeepsOutALibraryThatHoldsTheFlock) {
    const pid_t flockOnly = Program([&] {
        const int fd = shm_open(name.c_str(), O_RDWR, 0);
        LockRecord* record = MapRecord();
        if (fd < 0 || record == nullptr) {
            return 3;
        }
        for (int i = 0; i < kSteps; ++i) {
            cardi2c::WantFlock(*record);
            flock(fd, LOCK_EX);
            Step();
            flock(fd, LOCK_UN);
        }
        return 0;
    });
    const pid_t ours = Program([&] { return StepsOfThisLibrary(); });
    EXPECT_EQ(Outcome(flockOnly, "the flock's program"), 0);
    EXPECT_EQ(Outcome(ours, "the mutex's program"), 0);
    EXPECT_EQ(*counter, 2 * kSteps);
}

TEST_F(BlockLock, KeepsTwoProgramsOfThisLibraryApart) {
    const pid_t first = Program([&] { return StepsOfThisLibrary(); });
    const pid_t second = Program([&] { return StepsOfThisLibrary(); });
    EXPECT_EQ(Outcome(first), 0);
    EXPECT_EQ(Outcome(second), 0);
    EXPECT_EQ(*counter, 2 * kSteps);
}

// The holder holds the record's mutex alone, not the flock (until a
// library that holds the flock has said so), and lets it go.
TEST_F(BlockLock, IsTheRecordsMutexAlone) {
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = Program([&] {
        SharedMemory memory = SharedMemory::Open(name);
        if (!memory.Lock()) {
            return 3;
        }
        char byte = 1;
        (void)!write(held[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        memory.Unlock();
        (void)!write(held[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        return 0;
    });
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    char byte = 0;
    ASSERT_TRUE(Await(held[0], "the holder's lock"));
    EXPECT_TRUE(cardi2c::Usable(*record));
    EXPECT_EQ(pthread_mutex_trylock(&record->Mutex), EBUSY);
    EXPECT_EQ(cardi2c::OwnerOf(*record), holder);
    EXPECT_EQ(record->Held, cardi2c::HolderTag());
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the holder took the flock";
    flock(fd, LOCK_UN);
    (void)!write(release[1], &byte, 1);
    ASSERT_TRUE(Await(held[0], "the holder's unlock"));
    EXPECT_EQ(record->Held, 0U);
    EXPECT_EQ(pthread_mutex_trylock(&record->Mutex), 0);
    pthread_mutex_unlock(&record->Mutex);
    (void)!write(release[1], &byte, 1);
    EXPECT_EQ(Outcome(holder, "the holder"), 0);
    close(fd);
    munmap(record, sizeof(LockRecord));
}

TEST_F(BlockLock, AHolderKilledWhileItHoldsItStopsNobody) {
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t holder = Program([&] {
        SharedMemory memory = SharedMemory::Open(name);
        if (!memory.Lock()) {
            return 3;
        }
        char byte = 1;
        (void)!write(held[1], &byte, 1);
        pause();
        return 4;
    });
    ASSERT_TRUE(Await(held[0], "the holder's lock"));
    kill(holder, SIGKILL);
    EXPECT_EQ(Outcome(holder), 128 + SIGKILL);
    const pid_t next = Program([&] { return StepsOfThisLibrary(); });
    EXPECT_EQ(Outcome(next), 0) << "the next program waited for the killed one";
    EXPECT_EQ(*counter, kSteps);
}

// A record that a library of another layout made (a 32-bit one beside a
// 64-bit one) is left alone, even while its mutex is held, but for the word
// that asks its holders for the flock; the flock excludes.
TEST_F(BlockLock, LeavesARecordOfAnotherLayoutAlone) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(cardi2c::Usable(*record));
    ASSERT_EQ(pthread_mutex_lock(&record->Mutex), 0);  // held by this test from here on
    record->Layout ^= 0x100;
    LockRecord before;
    std::memcpy(&before, record, sizeof before);
    const pid_t first = Program([&] { return StepsOfThisLibrary(); });
    const pid_t second = Program([&] { return StepsOfThisLibrary(); });
    EXPECT_EQ(Outcome(first), 0) << "it waited for a mutex of another layout";
    EXPECT_EQ(Outcome(second), 0);
    EXPECT_EQ(*counter, 2 * kSteps);
    EXPECT_EQ(record->FlockUsers, 1U);
    before.FlockUsers = 1;
    EXPECT_EQ(std::memcmp(&before, record, sizeof before), 0);
    record->Layout ^= 0x100;
    pthread_mutex_unlock(&record->Mutex);
    munmap(record, sizeof(LockRecord));
}

// Another user made the lock record, open to all, and holds its mutex: the
// record is refused with words, and nobody waits for that mutex.
TEST_F(BlockLock, AnotherUsersRecordIsRefusedAndNeverWaitedFor) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can act as a second user";
    }
    testing_support::RemoveSharedObjects(name);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t squatter = Program([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            return 3;
        }
        const int fd =
            shm_open(cardi2c::LockObjectName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, sizeof(LockRecord)) != 0) {
            return 4;
        }
        void* address =
            mmap(nullptr, sizeof(LockRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        auto* record = static_cast<LockRecord*>(address);
        cardi2c::MakeIfNew(*record);
        if (!cardi2c::Take(*record, cardi2c::RecordPlace{})) {
            return 5;
        }
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);  // holds it until the test ends
        return 0;
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the second user could not make the record";
    testing_support::TempDir dir;
    const std::string said = (dir.Path() / "stderr").string();
    const pid_t user = Program([&] {
        dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        return StepsOfThisLibrary();
    });
    EXPECT_EQ(Outcome(user), 0) << "it waited for the other user's mutex";
    (void)!write(release[1], &byte, 1);
    EXPECT_EQ(Outcome(squatter), 0);
    const std::string warning = testing_support::ReadFile(said);
    EXPECT_NE(warning.find("lock record " + cardi2c::LockObjectName(name) +
                           " is owned by another user (uid 65534"),
              std::string::npos)
        << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

// A pid that ran and no longer runs: a child that ended and was reaped.
pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

// Waits until `path` holds `text` (a program's stderr), for at most the
// programs' deadline.
bool Said(const std::string& path, const std::string& text) {
    for (int i = 0; i < kDeadline * 100; ++i) {
        if (testing_support::ReadFile(path).find(text) != std::string::npos) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// Locks the record's mutex in a program that then ends without anyone
// handing it on: the kernel's walk of its robust list at exit never finds
// the mutex. A plain mutex replaces the robust one first when `plain`.
// The program's pid, or 0 when that failed.
pid_t LeaveLockedByNobody(LockRecord* record, bool plain) {
    const pid_t owner = fork();
    if (owner == 0) {
        if (plain) {
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            pthread_mutex_init(&record->Mutex, &attributes);
        }
        if (pthread_mutex_lock(&record->Mutex) != 0) {
            _exit(3);
        }
        static robust_list_head empty{{&empty.list}, 0, nullptr};
        _exit(syscall(SYS_set_robust_list, &empty, sizeof empty) == 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(owner, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? owner : 0;
}

// The record's mutex locked by a process that then ended without anyone
// handing the mutex on: a plain mutex left locked, or a robust one whose
// owner's robust list never reached the page (the owner-died mark is never
// set). The next program waits a bounded time, finds that nobody running
// holds it, says so naming the record, makes it anew, and goes on.
TEST_F(BlockLock, AMutexLockedByNobodyRunningIsMadeAnewAfterABoundedWait) {
    const struct {
        const char* what;
        bool plain;
        bool tagged;  // Held as this build's holder leaves it, or as an earlier build's
    } cases[] = {
        {"a robust mutex without the owner-died mark, of this build", false, true},
        {"a robust mutex without the owner-died mark, of an earlier build", false, false},
        {"a plain mutex left locked, of this build", true, true},
        {"a plain mutex left locked, of an earlier build", true, false},
    };
    for (const auto& c : cases) {
        LockRecord* record = MapRecord();
        ASSERT_NE(record, nullptr) << c.what;
        const pid_t owner = LeaveLockedByNobody(record, c.plain);
        ASSERT_GT(owner, 0) << c.what;
        record->Held = c.tagged ? cardi2c::HolderTag() : 1;
        ASSERT_EQ(pthread_mutex_trylock(&record->Mutex), EBUSY) << c.what;
        ASSERT_EQ(cardi2c::OwnerOf(*record), owner) << c.what;
        testing_support::TempDir dir;
        const std::string said = (dir.Path() / "stderr").string();
        *counter = 0;
        // Having made it anew, the program lets go of what it took for
        // that: a second opening of the block (its flock) does not wait.
        const pid_t next = Program([&] {
            const int steps = StepsSaying(said);
            const SharedMemory again = SharedMemory::Open(name);
            return steps != 0 ? steps : again.Lock() ? (again.Unlock(), 0) : 6;
        });
        EXPECT_EQ(Outcome(next, "the next program"), 0) << c.what;
        EXPECT_EQ(*counter, kSteps) << c.what;
        const std::string warning = testing_support::ReadFile(said);
        EXPECT_NE(
            warning.find("lock record " + cardi2c::LockObjectName(name) + " was held by process " +
                         std::to_string(owner) + ", which no longer runs; its mutex is made anew"),
            std::string::npos)
            << c.what << ": " << warning;
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << c.what << ": " << warning;
        // Made robust again: a holder killed now stops nobody.
        EXPECT_EQ(pthread_mutex_trylock(&record->Mutex), 0) << c.what;
        EXPECT_EQ(pthread_mutex_unlock(&record->Mutex), 0) << c.what;
        EXPECT_EQ(cardi2c::OwnerOf(*record), 0) << c.what;
        munmap(record, sizeof(LockRecord));
    }
}

// Several programs that find it so at once: one of them makes it anew and
// says so; the others find it made and take it, without a line of their own.
TEST_F(BlockLock, ARecordMadeAnewBySeveralWaitersIsMadeAndSaidOnce) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_GT(LeaveLockedByNobody(record, false), 0);
    testing_support::TempDir dir;
    constexpr int kPrograms = 4;
    pid_t programs[kPrograms];
    for (int i = 0; i < kPrograms; ++i) {
        const std::string said = (dir.Path() / std::to_string(i)).string();
        programs[i] = Program([&, said] { return StepsSaying(said); });
    }
    std::string lines;
    for (int i = 0; i < kPrograms; ++i) {
        EXPECT_EQ(Outcome(programs[i], "a waiting program"), 0);
        lines += testing_support::ReadFile(dir.Path() / std::to_string(i));
    }
    EXPECT_EQ(*counter, kPrograms * kSteps);
    std::size_t said = 0;
    for (std::size_t at = lines.find("made anew"); at != std::string::npos;
         at = lines.find("made anew", at + 1)) {
        ++said;
    }
    EXPECT_EQ(said, 1U) << lines;
    munmap(record, sizeof(LockRecord));
}

// `cardi2c reset` on such a record ends, having said so, and leaves the
// block empty at version 2.
TEST_F(BlockLock, AResetEndsWhenNobodyRunningHoldsTheMutex) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    const pid_t owner = LeaveLockedByNobody(record, false);
    ASSERT_GT(owner, 0);
    testing_support::TempDir dir;
    const std::string said = (dir.Path() / "stderr").string();
    const pid_t reset = Program([&] {
        dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        cardi2c::Library library(name, "sim", dir.Path());
        return library.Reset() ? 0 : 3;
    });
    EXPECT_EQ(Outcome(reset, "the reset"), 0);
    EXPECT_NE(testing_support::ReadFile(said).find("lock record " + cardi2c::LockObjectName(name) +
                                                   " was held by process " + std::to_string(owner) +
                                                   ", which no longer runs"),
              std::string::npos)
        << testing_support::ReadFile(said);
    munmap(record, sizeof(LockRecord));
}

// A holder that runs is waited for past the bound, however long it holds,
// with one line that says whom the program waits for; nothing is remade.
TEST_F(BlockLock, AHolderThatRunsIsWaitedForAndNamed) {
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = Program([&] {
        SharedMemory memory = SharedMemory::Open(name);
        if (!memory.Lock()) {
            return 3;
        }
        char byte = 1;
        (void)!write(held[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        Step();
        memory.Unlock();
        return 0;
    });
    ASSERT_TRUE(Await(held[0], "the holder's lock"));
    testing_support::TempDir dir;
    const std::string said = (dir.Path() / "stderr").string();
    const pid_t waiter = Program([&] { return StepsSaying(said); });
    const std::string waiting = "lock record " + cardi2c::LockObjectName(name) +
                                " is held by process " + std::to_string(holder) +
                                ", which still runs; waiting for it";
    EXPECT_TRUE(Said(said, waiting)) << testing_support::ReadFile(said);
    EXPECT_EQ(waitpid(waiter, nullptr, WNOHANG), 0) << "the waiter went on while it was held";
    char byte = 1;
    (void)!write(release[1], &byte, 1);
    EXPECT_EQ(Outcome(holder, "the holder"), 0);
    EXPECT_EQ(Outcome(waiter, "the waiter"), 0);
    EXPECT_EQ(*counter, kSteps + 1);
    const std::string warning = testing_support::ReadFile(said);
    EXPECT_EQ(warning.find("made anew"), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

// Whether an owner is gone, by the number in the mutex word: a number of
// this namespace (the tag in Held, or none from an earlier build) is asked
// of /proc; one of another namespace's tag is gone only when nobody else
// has the record open.
TEST_F(BlockLock, AnOwnerIsGoneOnlyWhenThatIsSure) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    const auto self = static_cast<pid_t>(gettid());
    const pid_t gone = GonePid();
    const std::string object = "/dev/shm" + cardi2c::LockObjectName(name);
    const struct {
        const char* what;
        pid_t owner;
        std::uint32_t held;
        bool othersOpen;
        bool gone;
    } cases[] = {
        {"an owner that runs with the record mapped", self, cardi2c::HolderTag(), false, false},
        {"an owner that runs, of an earlier build", self, 1, false, false},
        {"an owner that runs nowhere here", gone, cardi2c::HolderTag(), true, true},
        {"a number of an earlier build, others have it open", gone, 1, true, true},
        {"a number said by nobody, others have it open", gone, 0, true, true},
        {"another namespace's number, others have it open", gone, cardi2c::HolderTag() ^ 2, true,
         false},
        {"another namespace's number, nobody else has it", gone, cardi2c::HolderTag() ^ 2, false,
         true},
        {"a process that runs without the record (a number reused)", getppid(),
         cardi2c::HolderTag(), true, true},
    };
    for (const auto& c : cases) {
        const int mine = open(object.c_str(), O_RDONLY | O_CLOEXEC);
        const int theirs = open(object.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(mine, 0);
        ASSERT_GE(theirs, 0);
        ASSERT_EQ(flock(mine, LOCK_SH), 0);
        if (c.othersOpen) {
            ASSERT_EQ(flock(theirs, LOCK_SH), 0);
        }
        cardi2c::RecordPlace place;
        place.Name = cardi2c::LockObjectName(name);
        place.RecordFd = mine;
        record->Mutex.__data.__lock = c.owner;
        record->Held = c.held;
        EXPECT_EQ(cardi2c::OwnerOf(*record), c.owner) << c.what;
        EXPECT_EQ(cardi2c::OwnerGone(*record, place), c.gone) << c.what;
        // Asking leaves this process's own share of the record as it was
        // (it tells others that it runs): shared, neither let go nor made
        // exclusive.
        close(theirs);
        const int probe = open(object.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << c.what << ": the share was let go";
        EXPECT_EQ(flock(probe, LOCK_SH | LOCK_NB), 0) << c.what << ": the share was made exclusive";
        close(probe);
        record->Mutex.__data.__lock = 0;
        record->Held = 0;
        close(mine);
    }
    munmap(record, sizeof(LockRecord));
}

// Without /proc (a folder with no processes in it stands for it), a number
// is asked of kill(2) with no signal: one that runs is waited for, and is
// sent nothing; one that no longer exists is gone.
TEST_F(BlockLock, WithoutProcAnOwnerIsAskedOfTheSystem) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    testing_support::TempDir noProc;
    cardi2c::RecordPlace place;
    place.Name = cardi2c::LockObjectName(name);
    place.Proc = noProc.Path().string();
    const pid_t running = Program([] {
        pause();
        return 0;
    });
    record->Held = cardi2c::HolderTag();
    record->Mutex.__data.__lock = running;
    EXPECT_FALSE(cardi2c::OwnerGone(*record, place)) << "a running owner";
    record->Mutex.__data.__lock = GonePid();
    EXPECT_TRUE(cardi2c::OwnerGone(*record, place)) << "an owner that ended";
    record->Mutex.__data.__lock = 0;
    record->Held = 0;
    EXPECT_EQ(waitpid(running, nullptr, WNOHANG), 0) << "the running owner was sent a signal";
    kill(running, SIGKILL);
    EXPECT_EQ(Outcome(running, "the running owner"), 128 + SIGKILL);
    munmap(record, sizeof(LockRecord));
}

// A child forked during a hold holds nothing: its unlock ends nothing of
// the parent's, and its lock waits for the parent's hold to end.
TEST_F(BlockLock, AChildForkedDuringAHoldHoldsNothing) {
    volatile int* inHold = static_cast<volatile int*>(
        mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    int tried[2];
    ASSERT_EQ(pipe(tried), 0);
    const pid_t parent = Program([&] {
        SharedMemory memory = SharedMemory::Open(name);
        if (!memory.Lock()) {
            return 3;
        }
        *inHold = 1;
        const pid_t child = Program([&] {
            if (memory.HeldHere()) {
                return 10;
            }
            memory.Unlock();  // holds nothing: ends nothing
            char byte = 1;
            (void)!write(tried[1], &byte, 1);
            if (!memory.Lock()) {
                return 11;
            }
            const int seen = *inHold;
            memory.Unlock();
            return seen == 0 ? 0 : 12;
        });
        char byte = 0;
        (void)!read(tried[0], &byte, 1);
        LockRecord* record = MapRecord();
        const bool stillMine = record != nullptr && pthread_mutex_trylock(&record->Mutex) == EBUSY;
        usleep(50000);  // room for a child that wrongly went on
        *inHold = 0;
        memory.Unlock();
        const int outcome = Outcome(child, "the forked child");
        return !stillMine ? 4 : outcome;
    });
    EXPECT_EQ(Outcome(parent, "the parent"), 0);
    munmap(const_cast<int*>(inHold), sizeof(int));
}

// A child forked while another thread held the process's lock finds it
// free: its first lock does not wait for a thread that is not there.
TEST_F(BlockLock, AChildForkedWhileAnotherThreadHeldItStartsAfresh) {
    const pid_t parent = Program([&] {
        SharedMemory memory = SharedMemory::Open(name);
        int held[2], release[2];
        if (pipe(held) != 0 || pipe(release) != 0) {
            return 3;
        }
        std::thread holder([&] {
            memory.Lock();
            char byte = 1;
            (void)!write(held[1], &byte, 1);
            (void)!read(release[0], &byte, 1);
            memory.Unlock();
        });
        char byte = 0;
        (void)!read(held[0], &byte, 1);
        const pid_t child = Program([&] {
            if (memory.HeldHere()) {
                return 10;
            }
            cardi2c::ProcessLock lock;  // and one of the process's own, free too
            if (!memory.Lock()) {
                return 11;
            }
            memory.Unlock();
            return 0;
        });
        (void)!write(release[1], &byte, 1);  // the parent's hold ends; the child's can begin
        holder.join();
        return Outcome(child, "the forked child");
    });
    EXPECT_EQ(Outcome(parent, "the parent"), 0);
}

// The process's lock itself: a forked child finds it free however it was
// held, and its hook runs there.
TEST(ProcessLock, IsFreeInAForkedChild) {
    static int afresh = 0;
    cardi2c::ProcessLock lock([](void*) { ++afresh; });
    std::thread holder;
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    holder = std::thread([&] {
        lock.lock();
        char byte = 1;
        (void)!write(held[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        lock.unlock();
    });
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    EXPECT_FALSE(lock.try_lock());
    const pid_t child = fork();
    if (child == 0) {
        alarm(kDeadline);
        const bool free = lock.try_lock();
        _exit(free && afresh == 1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(afresh, 0) << "the hook ran in the parent";
    (void)!write(release[1], &byte, 1);
    holder.join();
}

// A mutex left unrecoverable (a holder died, and the next one let go
// without making it consistent) is made anew by the next program, which
// says so and goes on.
TEST_F(BlockLock, AnUnrecoverableMutexIsMadeAnew) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    const pid_t dead = Program([&] { return pthread_mutex_lock(&record->Mutex) == 0 ? 0 : 3; });
    ASSERT_EQ(Outcome(dead, "the holder that dies"), 0);
    ASSERT_EQ(pthread_mutex_lock(&record->Mutex), EOWNERDEAD);
    ASSERT_EQ(pthread_mutex_unlock(&record->Mutex), 0);
    // As glibc marks it (a trylock would answer ENOTRECOVERABLE and leave
    // the word locked by this process).
    ASSERT_EQ(record->Mutex.__data.__owner, 0x7ffffffe);
    testing_support::TempDir dir;
    const std::string said = (dir.Path() / "stderr").string();
    const pid_t next = Program([&] { return StepsSaying(said); });
    EXPECT_EQ(Outcome(next, "the next program"), 0);
    EXPECT_EQ(*counter, kSteps);
    const std::string warning = testing_support::ReadFile(said);
    EXPECT_NE(
        warning.find("lock record " + cardi2c::LockObjectName(name) + " could not be taken (" +
                     std::strerror(ENOTRECOVERABLE) + "); its mutex is made anew"),
        std::string::npos)
        << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_EQ(pthread_mutex_trylock(&record->Mutex), 0);
    pthread_mutex_unlock(&record->Mutex);
    munmap(record, sizeof(LockRecord));
}

// Two mappings of one block in one thread: a lock through the second while
// the first holds it would wait for itself. It fails after the bound, and
// says why, in place of hanging.
TEST_F(BlockLock, ALockThatWouldWaitForItsOwnThreadFails) {
    testing_support::TempDir dir;
    const std::string said = (dir.Path() / "stderr").string();
    const pid_t program = Program([&] {
        dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        SharedMemory first = SharedMemory::Open(name);
        SharedMemory second = SharedMemory::Open(name);
        if (!first.Lock()) {
            return 3;
        }
        const bool taken = second.Lock();
        first.Unlock();
        if (taken || second.HeldHere()) {
            return 4;
        }
        // And once the first has let go, the second takes it.
        if (!second.Lock()) {
            return 5;
        }
        second.Unlock();
        return 0;
    });
    EXPECT_EQ(Outcome(program, "the program with two mappings"), 0);
    const std::string warning = testing_support::ReadFile(said);
    EXPECT_NE(warning.find("lock record " + cardi2c::LockObjectName(name) +
                           " is held by this very thread, through another mapping of the block"),
              std::string::npos)
        << warning;
}

// The record as it lies in /dev/shm, which builds before and after share:
// the mark, the layout word, a robust process-shared mutex, Held and
// FlockUsers at 0. One made so by an earlier build is used as it is.
TEST_F(BlockLock, TheRecordKeepsItsLayoutAndOneOfAnEarlierBuildIsUsed) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Mark, 0x4B434F4CU);
    EXPECT_EQ(record->Layout, (sizeof(pthread_mutex_t) << 8) | sizeof(void*));
    EXPECT_EQ(record->Held, 0U);
    EXPECT_EQ(record->FlockUsers, 0U);
    LockRecord before;
    std::memcpy(&before, record, sizeof before);
    const pid_t ours = Program([&] {
        SharedMemory memory = SharedMemory::Open(name);
        if (!memory.Lock()) {
            return 3;
        }
        LockRecord* seen = MapRecord();
        const bool mine = seen != nullptr && cardi2c::OwnerOf(*seen) == gettid();
        memory.Unlock();
        return mine ? 0 : 4;
    });
    EXPECT_EQ(Outcome(ours, "a program on the earlier record"), 0);
    // The mutex's own words move as it is used (its robust-list links);
    // what the builds share stays.
    EXPECT_EQ(record->Mark, before.Mark);
    EXPECT_EQ(record->Layout, before.Layout);
    EXPECT_EQ(record->Mutex.__data.__kind, before.Mutex.__data.__kind) << "made anew";
    EXPECT_EQ(record->FlockUsers, 0U);
    EXPECT_EQ(record->Held, 0U);
    munmap(record, sizeof(LockRecord));
}

// The tag that holders write is the pid namespace's inode, which another
// process of this namespace finds the same.
TEST(LockRecordParts, TheHoldersTagIsItsPidNamespace) {
    struct stat status {};
    ASSERT_EQ(stat("/proc/self/ns/pid", &status), 0);
    EXPECT_EQ(cardi2c::HolderTag(), static_cast<std::uint32_t>(status.st_ino));
    EXPECT_GT(cardi2c::HolderTag(), 1U);
}

// flock, again after a signal, and false with the cause after any other
// failure, in place of holding nothing as if it had it.
TEST(LockRecordParts, AFlockThatFailsSaysSo) {
    errno = 0;
    EXPECT_FALSE(cardi2c::FlockRetried(-1, LOCK_EX));
    EXPECT_EQ(errno, EBADF);
    testing_support::TempDir dir;
    const int fd = open((dir.Path() / "file").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(cardi2c::FlockRetried(fd, LOCK_EX));
    EXPECT_TRUE(cardi2c::FlockRetried(fd, LOCK_UN));
    close(fd);
}

// Judging an owner leaves no descriptor open, however often it is asked.
TEST_F(BlockLock, JudgingAnOwnerLeavesNothingOpen) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    cardi2c::RecordPlace place;
    place.Name = cardi2c::LockObjectName(name);
    const auto open = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = open();
    record->Mutex.__data.__lock = static_cast<int>(gettid());
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(cardi2c::OwnerGone(*record, place));
    }
    record->Mutex.__data.__lock = GonePid();
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(cardi2c::OwnerGone(*record, place));
    }
    record->Mutex.__data.__lock = 0;
    EXPECT_EQ(open(), before);
    munmap(record, sizeof(LockRecord));
}

}  // namespace

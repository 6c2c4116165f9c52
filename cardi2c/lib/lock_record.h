// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The block's lock among programs: a process-shared, robust mutex in a
// shared object of its own beside the block, "<name>.lock". A free mutex is
// taken without a system call, and a release wakes one waiter. A holder
// that dies leaves the mutex to the next taker (it is robust); a mutex left
// locked by an owner that no longer runs (a plain mutex, or a robust one
// whose owner's robust list never reached the page) is noticed after a
// bounded wait and made anew, with a line that names the record.
//
// The flock on the block is no part of a transaction. It serialises only
// what is made once: the objects' first sizing and contents (Open) and the
// remaking of a record whose mutex has no living owner. A library whose
// mutex has another layout (a 32-bit one beside a 64-bit one) cannot use
// the record's mutex: it holds the flock for its holds instead, and says
// so in the record (FlockUsers), after which every holder of the mutex
// takes the flock too.
//
// Lock order, for every path of the library (shared_memory.h refers here):
//   1. the library's mutex (Library's ProcessLock), then
//   2. the shared memory's own ProcessLock (its hold depth), then
//   3. the lock record's robust mutex, then
//   4. the block's flock.
// Nothing waits for an earlier one while it holds a later one. Open takes
// the flock holding none of 2 and 3: it runs before the object's lock
// state is used, and what it makes under the flock is what a taker of 3
// needs to exist first. Remaking a record takes the flock while waiting for
// 3 (it does not hold it), and takes nothing else under it.
//
// Fork: a child made by fork() starts afresh (pthread_atfork, below): every
// ProcessLock is free in it, whoever held it in the parent, and nothing
// counts as held by it. A hold of the parent stays the parent's: the
// child's first Lock waits for it as any other program's would. A child
// made by a raw clone() without the fork handlers is not covered.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace cardi2c {

inline constexpr std::uint32_t kLockMark = 0x4B434F4C;  // set last, once the mutex is made

struct LockRecord {
    std::uint32_t Mark;  // kLockMark once the mutex is made
    // The layout of the mutex of whoever made it (its size, the pointer
    // size): a library built for another layout leaves the mutex alone and
    // holds the flock instead.
    std::uint32_t Layout;
    union {
        pthread_mutex_t Mutex;
        std::uint8_t Room[48];
    };
    // Nonzero while the mutex is held, as far as its holder has said: the
    // tag of the holder's pid namespace (HolderTag), which tells a waiter
    // whether the owner number in the mutex names a process it can see.
    // A taker that finds it nonzero waits a moment, reading this word
    // alone, before it tries the mutex. Builds before the tag wrote 1.
    std::uint32_t Held;
    // Nonzero once a library that cannot use the mutex (another layout)
    // holds the block by its flock: holders of the mutex take the flock too
    // from then on. Zero in records of earlier builds.
    std::uint32_t FlockUsers;
};

static_assert(offsetof(LockRecord, Mutex) == 8, "the record's header is two words");
static_assert(offsetof(LockRecord, Held) == 56, "the mutex keeps its room");
static_assert(offsetof(LockRecord, FlockUsers) == 60, "the record's last word");
static_assert(sizeof(LockRecord) == 64, "every layout of the mutex sees one size of record");

// Where a record lives, for a taker that may have to judge its owner and
// remake it.
struct RecordPlace {
    std::string Name;   // the record's object name, "<name>.lock", for the lines
    int BlockFd = -1;   // the block's descriptor, whose flock serialises a remaking
    int RecordFd = -1;  // the record's own, share-flocked for the life of the process
    // How long a taker waits before it asks whether the holder still runs,
    // and again between two such looks while it does.
    std::chrono::milliseconds Patience{2000};
    // Where the processes are looked up; a folder without them stands for
    // a system without /proc (then a number is asked of kill(2)).
    std::string Proc = "/proc";
};

// Makes the mutex of a record that has none yet. The caller holds the
// block's flock, so that no other program makes it or uses it meanwhile.
void MakeIfNew(LockRecord& record);

// Whether this library may use the record's mutex: it is made, by a
// library of the same layout.
bool Usable(const LockRecord& record);

// Takes the mutex; a holder that died leaves it consistent for the next,
// and an owner that no longer runs is found out after place.Patience and
// its mutex made anew (said on stderr). The caller then holds the flock
// too when FlockWanted says so. False, holding nothing, only when the
// mutex cannot be had at all (said on stderr with the cause).
bool Take(LockRecord& record, const RecordPlace& place);

// Ends a Take that answered true.
void Give(LockRecord& record);

// Whether a holder of the mutex must hold the flock too (a library of
// another layout uses the block). Read after Take.
bool FlockWanted(const LockRecord& record);

// For a holder of the mutex that FlockWanted: takes the block's flock,
// with Held at 0 meanwhile (WantFlock waits for that); false, with errno,
// when the flock fails.
bool TakeFlockToo(LockRecord& record, int blockFd);

// For a library that cannot use the record's mutex, before it takes the
// flock for a hold: says so in the record, once, and waits until a holder
// of the mutex that had not seen it yet has let go.
void WantFlock(LockRecord& record);

// The tag that this process's holds write into Held: its pid namespace, or
// 1 where it cannot be told.
std::uint32_t HolderTag();

// The thread that owns the mutex as the mutex word says (0: none said).
pid_t OwnerOf(const LockRecord& record);

// Whether the mutex's owner is surely gone: the number in the mutex word
// names no running process of this namespace that has the record mapped,
// and Held says that the number is of this namespace (this process's tag,
// or none: builds before the tag). With another namespace's tag, only when
// no other process has the record open.
bool OwnerGone(const LockRecord& record, const RecordPlace& place);

// flock, again after a signal; false with errno set on any other failure.
bool FlockRetried(int fd, int operation);

// A recursive mutex of the process that a child made by fork() finds free:
// in the child, each is replaced by a new one (the old one, which a thread
// that does not exist there may hold, is left unused), and `afresh` runs.
class ProcessLock {
  public:
    explicit ProcessLock(void (*afresh)(void*) = nullptr, void* context = nullptr);
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

    // For the fork handler.
    void StartAfresh();

  private:
    std::recursive_mutex mutex_;
    void (*afresh_)(void*);
    void* context_;
    ProcessLock* next_ = nullptr;
    ProcessLock* previous_ = nullptr;
    friend class ProcessLocks;
};

}  // namespace cardi2c

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/lock_record.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace cardi2c {

namespace {

constexpr std::uint32_t kLayout = (sizeof(pthread_mutex_t) << 8) | sizeof(void*);

std::atomic_ref<std::uint32_t> MarkOf(LockRecord& record) {
    return std::atomic_ref<std::uint32_t>(record.Mark);
}

std::atomic_ref<std::uint32_t> HeldOf(LockRecord& record) {
    return std::atomic_ref<std::uint32_t>(record.Held);
}

// How often a taker looks at Held before it sleeps on the mutex: a hold
// lasts about as long as two system calls, and sleeping and being woken
// costs many of them. With one processor the holder cannot run meanwhile.
int Polls() {
    static const int polls = sysconf(_SC_NPROCESSORS_ONLN) > 1 ? 2000 : 0;
    return polls;
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

bool Taken(LockRecord& record, int result) {
    if (result == EOWNERDEAD) {
        // The holder died. What it may have left half done in the table
        // is the undo record's to put back, once the flock is held too.
        pthread_mutex_consistent(&record.Mutex);
        result = 0;
    }
    if (result == 0) {
        HeldOf(record).store(1, std::memory_order_relaxed);
    }
    return result == 0;
}

}  // namespace

void MakeIfNew(LockRecord& record) {
    if (MarkOf(record).load(std::memory_order_acquire) == kLockMark) {
        return;
    }
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        return;
    }
    const bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                      pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                      (std::memset(record.Room, 0, sizeof record.Room),
                       pthread_mutex_init(&record.Mutex, &attributes) == 0);
    pthread_mutexattr_destroy(&attributes);
    if (made) {
        record.Layout = kLayout;
        MarkOf(record).store(kLockMark, std::memory_order_release);
    }
}

bool Usable(const LockRecord& record) {
    return MarkOf(const_cast<LockRecord&>(record)).load(std::memory_order_acquire) == kLockMark &&
           record.Layout == kLayout;
}

bool Take(LockRecord& record) {
    const int polls = Polls();
    for (int poll = 0; poll < polls; ++poll) {
        if (HeldOf(record).load(std::memory_order_relaxed) == 0) {
            const int result = pthread_mutex_trylock(&record.Mutex);
            if (result != EBUSY) {
                return Taken(record, result);
            }
        }
        Pause();
    }
    return Taken(record, pthread_mutex_lock(&record.Mutex));
}

void Give(LockRecord& record) {
    HeldOf(record).store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&record.Mutex);
}

}  // namespace cardi2c

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The block's lock among the libraries of this version: a process-shared,
// robust mutex in a shared object of its own beside the block,
// "<name>.lock". Waiting for the block's flock sleeps at every hand-over,
// and every release wakes every waiter; waiting for the mutex wakes one,
// and a free mutex is taken without a system call. Only the mutex's holder
// then takes the block's flock, which keeps out libraries that know the
// flock alone: among ours it is never contended, and with theirs it
// excludes as before. A holder that dies leaves the mutex to the next
// taker (it is robust) and the flock to the kernel.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace cardi2c {

inline constexpr std::uint32_t kLockMark = 0x4B434F4C;  // set last, once the mutex is made

struct LockRecord {
    std::uint32_t Mark;  // kLockMark once the mutex is made
    // The layout of the mutex of whoever made it (its size, the pointer
    // size): a library built for another layout leaves the mutex alone and
    // holds the flock alone.
    std::uint32_t Layout;
    union {
        pthread_mutex_t Mutex;
        std::uint8_t Room[48];
    };
    // 1 while the mutex is held (as far as its holder has said): a taker
    // that finds it so waits a moment, reading this word alone, before it
    // tries the mutex, which then rarely needs to sleep.
    std::uint32_t Held;
    std::uint32_t Spare;
};

static_assert(offsetof(LockRecord, Mutex) == 8, "the record's header is two words");
static_assert(offsetof(LockRecord, Held) == 56, "the mutex keeps its room");
static_assert(sizeof(LockRecord) == 64, "every layout of the mutex sees one size of record");

// Makes the mutex of a record that has none yet. The caller holds the
// block's flock, so that no other program makes it or uses it meanwhile.
void MakeIfNew(LockRecord& record);

// Whether this library may use the record's mutex: it is made, by a
// library of the same layout.
bool Usable(const LockRecord& record);

// Takes the mutex; a holder that died leaves it consistent for the next.
// False, holding nothing, when it cannot be taken (left unrecoverable):
// the flock alone excludes then.
bool Take(LockRecord& record);

// Ends a Take that answered true.
void Give(LockRecord& record);

}  // namespace cardi2c

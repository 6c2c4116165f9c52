// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/mapping_guard.h"

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace cardi2c {

namespace {

struct Guarded {
    std::atomic<std::uintptr_t> begin{0};  // 0: a free place
    std::atomic<std::size_t> length{0};
    std::atomic<std::atomic<bool>*> damaged{nullptr};
};

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<std::atomic<bool>*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the handler reads these without a lock");

// The one handler of the process reads these: the guarded mappings, how
// many handlers are reading them now, and the handler that was there before.
struct Guards {
    Guarded places[kGuardedMappings];
    std::atomic<int> atWork{0};
    struct sigaction previous {};
    std::once_flag installed;
    std::mutex changes;  // of Guard and Unguard; the handler takes nothing
};

Guards& TheGuards() {
    static Guards guards;
    return guards;
}

void PassOn(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = TheGuards().previous;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
    } else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
               previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        // As without us: the access faults again and the signal's default
        // action ends the process; a signal that another process sent is
        // sent again, to be taken by that action once this handler returns.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &fallback, nullptr);
        if (info->si_code <= 0) {
            raise(signal);
        }
    }
}

// Replaces the guarded mapping that holds `address` with zero pages and
// marks it damaged; false when no guarded mapping holds it.
bool Replace(std::uintptr_t address) {
    Guards& guards = TheGuards();
    // Counted in before the first slot is read: Unguard waits for the count
    // to fall before its caller unmaps (seq_cst on both sides).
    guards.atWork.fetch_add(1);
    bool replaced = false;
    for (Guarded& place : guards.places) {
        const std::uintptr_t begin = place.begin.load();
        const std::size_t length = place.length.load();
        if (begin == 0 || address < begin || address - begin >= length) {
            continue;
        }
        // MAP_FIXED replaces the pages in one step: there is no moment at
        // which the address is unmapped.
        if (mmap(reinterpret_cast<void*>(begin), length, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            if (std::atomic<bool>* damaged = place.damaged.load()) {
                damaged->store(true);
            }
            replaced = true;
        }
        break;
    }
    guards.atWork.fetch_sub(1);
    return replaced;
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (!Replace(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        errno = savedErrno;
        PassOn(signal, info, context);
    }
    errno = savedErrno;
}

void Install() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &TheGuards().previous);
}

}  // namespace

bool Guard(void* address, std::size_t length, std::atomic<bool>* damaged) {
    Guards& guards = TheGuards();
    std::call_once(guards.installed, Install);
    const std::lock_guard lock(guards.changes);
    for (Guarded& place : guards.places) {
        if (place.begin.load() == 0) {
            // The begin last: the handler looks at a place only by it.
            place.length.store(length);
            place.damaged.store(damaged);
            place.begin.store(reinterpret_cast<std::uintptr_t>(address));
            return true;
        }
    }
    return false;
}

void Unguard(void* address) {
    Guards& guards = TheGuards();
    const std::lock_guard lock(guards.changes);
    for (Guarded& place : guards.places) {
        if (place.begin.load() == reinterpret_cast<std::uintptr_t>(address)) {
            place.begin.store(0);
            // A handler that read the place before it was emptied may be
            // about to map over it: the caller unmaps only once none is.
            while (guards.atWork.load() != 0) {
                sched_yield();
            }
            return;
        }
    }
}

}  // namespace cardi2c

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <mutex>

namespace cardi2c {

namespace {

struct Guarded {
    std::atomic<std::uintptr_t> begin{0};  // 0: a free place
    std::atomic<std::size_t> length{0};
    std::atomic<std::atomic<bool>*> damaged{nullptr};
};

// The one handler of the process reads these: the mappings of every
// library object that the process has (a block and its undo record each),
// and the handler that was there before.
struct Guards {
    static constexpr int kPlaces = 16;
    Guarded places[kPlaces];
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
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        // As without us: the access faults again and the signal's default
        // action ends the process.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &fallback, nullptr);
    }
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guarded& place : TheGuards().places) {
        const std::uintptr_t begin = place.begin.load(std::memory_order_acquire);
        const std::size_t length = place.length.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address - begin >= length) {
            continue;
        }
        // MAP_FIXED replaces the pages in one step: there is no moment at
        // which the address is unmapped.
        if (mmap(reinterpret_cast<void*>(begin), length, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
            break;
        }
        if (std::atomic<bool>* damaged = place.damaged.load(std::memory_order_acquire)) {
            damaged->store(true);
        }
        return;
    }
    PassOn(signal, info, context);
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
            place.begin.store(reinterpret_cast<std::uintptr_t>(address), std::memory_order_release);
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
            place.begin.store(0, std::memory_order_release);
            return;
        }
    }
}

}  // namespace cardi2c

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "bus/library_bus_entry.h"

#include "cardi2c_admin.h"
#include "platform/entry_lookup.h"

namespace bus {

// Forwards the program's bus calls to the loaded library, directly for the transaction and the
// shared block, and by run-time lookup for the rest. A missing entry gives a neutral answer:
// kNoLock, an empty text or a reading with nothing told. The lock pair is looked up once and kept,
// while the text, signal and name entries are looked up on each call.
void LibraryBusEntry::I2cAccess(BusRequest& request) {
    I2CACCESS(&request);
}

SharedBlock* LibraryBusEntry::GetSharedPtr() {
    return TORVA_GETSHAREDPTR();
}

void LibraryBusEntry::LookUp() {
    if (lookedUp_) {
        return;
    }
    // Set before the lookup, so that a missing pair is not searched for again.
    lookedUp_ = true;
    lock_ = reinterpret_cast<LockEntry>(platform::LookUpEntry("cardi2c_lock_block"));
    unlock_ = reinterpret_cast<UnlockEntry>(platform::LookUpEntry("cardi2c_unlock_block"));
    // Half a pair counts as none: a lock without its unlock could not be released.
    if (lock_ == nullptr || unlock_ == nullptr) {
        lock_ = nullptr;
        unlock_ = nullptr;
    }
}

BlockLock LibraryBusEntry::LockBlock() {
    LookUp();
    if (lock_ == nullptr) {
        return BlockLock::kNoLock;
    }
    return lock_() == 0 ? BlockLock::kHeld : BlockLock::kBlockGone;
}

void LibraryBusEntry::UnlockBlock() {
    if (unlock_ != nullptr) {
        unlock_();
    }
}

std::string LibraryBusEntry::FailureText(std::uint16_t status) {
    // Libraries before this one lack the entry: the program runs on without it.
    using TextEntry = int (*)(std::uint16_t, char*, std::size_t);
    const auto text = reinterpret_cast<TextEntry>(platform::LookUpEntry("cardi2c_failure_text"));
    char line[1024];
    if (text == nullptr || text(status, line, sizeof line) < 0) {
        return {};
    }
    return line;
}

SignalReading LibraryBusEntry::Signal() {
    // Looked up at run time: a library before this one has no such entry.
    using SignalEntry = int (*)(cardi2c_signal*);
    const auto ask = reinterpret_cast<SignalEntry>(platform::LookUpEntry("cardi2c_video_signal"));
    cardi2c_signal signal{};
    if (ask == nullptr || ask(&signal) != 0) {
        return {};
    }
    // Ends the name inside its array before it is copied as a C string.
    signal.name[sizeof signal.name - 1] = '\0';
    // With standards 0 and no_lock set, the signal is present but not locked; with both 0, there
    // is none.
    return {true, signal.standards != 0 || signal.no_lock != 0, signal.standards != 0, signal.code,
            signal.name};
}

std::string LibraryBusEntry::FailureTextIn(std::uint16_t status, bool english) {
    using TextEntry = int (*)(const char*, std::uint16_t, char*, std::size_t);
    const auto text = reinterpret_cast<TextEntry>(platform::LookUpEntry("cardi2c_failure_text_in"));
    if (text == nullptr) {
        // Only English can fall back on the older entry; for Czech the empty text leaves the
        // wording to the caller.
        return english ? FailureText(status) : std::string();
    }
    char line[1024];
    if (text(english ? "en" : "cs", status, line, sizeof line) < 0) {
        return {};
    }
    return line;
}

std::string LibraryBusEntry::BusName() {
    using NameEntry = const char* (*)();
    const auto name = reinterpret_cast<NameEntry>(platform::LookUpEntry("cardi2c_bus_name"));
    // A null name becomes an empty string, as std::string cannot be built from a null pointer.
    const char* bus = name != nullptr ? name() : nullptr;
    return bus != nullptr ? bus : "";
}

}  // namespace bus

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The bus library's entries, as the program calls them: the two it binds
// at load time, and the block's lock where the library offers one.
#pragma once

#include <cstdint>
#include <string>

#include "bus/signal_words.h"
#include "cardi2c.h"

namespace bus {

enum class BlockLock {
    kHeld,       // the lock is held: unlock it when done
    kNoLock,     // the library offers no lock: go on without one
    kBlockGone,  // the block is no longer usable: drop it
};

class BusEntry {
  public:
    virtual ~BusEntry() = default;
    // I2CACCESS: one transaction; the outcome is the request's Status.
    virtual void I2cAccess(BusRequest& request) = 0;
    // TORVA_GETSHAREDPTR: the shared block, or nullptr.
    virtual SharedBlock* GetSharedPtr() = 0;
    // The lock over the block's rule table, which nests.
    virtual BlockLock LockBlock() = 0;
    // Ends one LockBlock that answered kHeld.
    virtual void UnlockBlock() = 0;
    // What a failed transaction's status means, as the library says it:
    // the device, the cause and what to do. Empty where the library has
    // no such words.
    virtual std::string FailureText(std::uint16_t status) {
        static_cast<void>(status);
        return {};
    }
    // What the signal on the video device's input is, where the library's
    // driver tells; nothing told otherwise.
    virtual SignalReading Signal() { return {}; }
    // The same in the message language: English, or Czech when `english`
    // is false. Empty where the library has no such words.
    virtual std::string FailureTextIn(std::uint16_t status, bool english) {
        return english ? FailureText(status) : std::string();
    }
};

}  // namespace bus

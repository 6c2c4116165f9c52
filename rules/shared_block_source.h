// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Where the rule operations find the bus library's shared block, and the
// lock that keeps other users of the block out of an edit.
#pragma once

#include "cardi2c.h"

namespace rules {

class SharedBlockSource {
  public:
    virtual ~SharedBlockSource() = default;
    // The block that start-up linked to, or nullptr when the library gave
    // none or the block has since been found damaged.
    virtual SharedBlock* SharedPtr() const = 0;
    // Takes the block's lock where the library has one; true when it is
    // held and UnlockBlock must follow. A block found damaged on the way
    // is dropped: SharedPtr answers nullptr from then on.
    virtual bool LockBlock() const = 0;
    virtual void UnlockBlock() const = 0;
};

// Holds the block's lock for one scope; nests.
class TableLock {
  public:
    explicit TableLock(const SharedBlockSource& source)
        : source_(source), held_(source.LockBlock()) {}
    ~TableLock() {
        if (held_) {
            source_.UnlockBlock();
        }
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

  private:
    const SharedBlockSource& source_;
    bool held_;
};

}  // namespace rules

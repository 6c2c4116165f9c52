// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The shared-memory object that carries the block across processes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "cardi2c/lib/library_state.h"
#include "cardi2c/lib/lock_record.h"
#include "cardi2c/lib/undo_record.h"

namespace cardi2c {

// The name of the object: CARDI2C_SHM, or /cardi2c-<uid>; empty for
// CARDI2C_SHM=none (no block).
std::string SharedObjectName();

// The name of the object that holds the undo record of the object `name`:
// "<name>.undo".
std::string UndoObjectName(const std::string& name);

// The name of the object that holds the lock record of the object `name`:
// "<name>.lock".
std::string LockObjectName(const std::string& name);

// A mapped shared object, open for the life of the process.
class SharedMemory {
  public:
    // Maps the named object, creating and initialising it when it does not
    // exist. Returns an unusable mapping (and warns on stderr) when the
    // object belongs to someone else or is open to group or others (found
    // before any lock, so that no other user's lock is waited for), or has
    // the wrong size.
    static SharedMemory Open(const std::string& name);

    // No object: every use of the mapping sees nullptr.
    SharedMemory() = default;

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    // The object, or nullptr when there is none or it has been found
    // damaged (its owner truncated or rewrote it).
    SharedObject* Object() const { return damaged_->load() ? nullptr : object_; }
    // True when this Open found the object new (or unfinished) and made it.
    bool CreatedHere() const { return createdHere_; }

    // The lock that serialises every change of the object and every
    // transaction, across processes and the threads of this one: the lock
    // record's mutex (lock_record.h says the lock order, where the flock
    // still comes in, and what a forked child finds). It nests: only the
    // outermost Lock and Unlock reach the objects. The outermost Lock also
    // checks that the object still has its mark (and its size, where a
    // truncation could not be survived); when it has not, the object
    // counts as damaged from then on (said once on stderr). Lock answers
    // true with the lock held, and false, holding nothing, when there is
    // no usable object or the lock cannot be had (said on stderr).
    bool Lock() const;
    // Ends one Lock that answered true; from a thread that holds nothing,
    // it does nothing.
    void Unlock() const;
    // Whether the calling thread holds the lock.
    bool HeldHere() const;
    // For an owner whose own lock (`outer`, which outlives this object) is
    // always held around Lock, Unlock and WillEdit: that lock keeps the
    // threads of this process apart, and this object takes none of its own.
    void KeepThreadsApartWith(ProcessLock& outer);
    // Under the lock, before the first change of the rule table in this
    // hold: keeps the table as it is in the undo record, so that the next
    // program to take the lock finds it whole should this one end before
    // its outermost Unlock. The outermost Lock puts back a table that a
    // program left so (said on stderr).
    void WillEdit() const;

  private:
    struct LockState {
        LockState() : mutex(&StartAfresh, this) {}
        // In a forked child: nothing is held there (lock_record.h).
        static void StartAfresh(void* state);
        ProcessLock mutex;
        ProcessLock* outer = nullptr;  // the owner's, in place of `mutex` (KeepThreadsApartWith)
        int depth = 0;                 // of the thread that holds the mutex
        std::atomic<std::thread::id> owner{};
        bool saved = false;    // the undo record holds the table of this hold
        bool queued = false;   // this hold took the lock record's mutex
        bool flocked = false;  // this hold took the block's flock
        bool told = false;     // the damage has been said on stderr
        bool forked = false;   // a child that has not yet opened its own descriptors
    };

    // This object's own lock of the threads, or nothing where the owner's
    // is held around every Lock and Unlock already.
    void LockThreads() const {
        if (lock_->outer == nullptr) {
            lock_->mutex.lock();
        }
    }
    void UnlockThreads() const {
        if (lock_->outer == nullptr) {
            lock_->mutex.unlock();
        }
    }
    void Release() noexcept;
    bool StillWhole() const;
    void OpenUndoRecord();
    void OpenLockRecord();
    // The outermost hold's lock among programs: the record's mutex, and the
    // flock where it cannot be had or another layout's library uses it.
    bool TakeBlock() const;
    // Ends what TakeBlock took.
    void GiveBlock() const;
    // In a forked child, at its first Lock: descriptors of its own, so that
    // its flocks are not the parent's.
    void OwnDescriptors() const;

    SharedObject* object_ = nullptr;
    UndoRecord* undo_ = nullptr;        // nullptr when it could not be had
    LockRecord* lockRecord_ = nullptr;  // nullptr when it could not be had
    // The record's name and the descriptors a taker may need to judge and
    // remake it: the block's (fd_) and the record's own.
    RecordPlace place_;
    // Whether a truncation of the object under its mapping is survived
    // (mapping_guard): the lock need not look at its size first then.
    bool guarded_ = false;
    int fd_ = -1;
    bool createdHere_ = false;
    std::string name_;
    std::unique_ptr<LockState> lock_ = std::make_unique<LockState>();
    std::unique_ptr<std::atomic<bool>> damaged_ = std::make_unique<std::atomic<bool>>(false);
};

}  // namespace cardi2c

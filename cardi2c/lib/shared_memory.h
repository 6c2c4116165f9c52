// The shared-memory object that carries the block across processes.
#pragma once

#include <string>

#include "cardi2c/lib/library_state.h"

namespace cardi2c {

// The name of the object: CARDI2C_SHM, or /cardi2c-<uid>; empty for
// CARDI2C_SHM=none (no block).
std::string SharedObjectName();

// A mapped shared object, open for the life of the process.
class SharedMemory {
  public:
    // Maps the named object, creating and initialising it when it does not
    // exist. Returns an unusable mapping (and warns on stderr) when the
    // object belongs to someone else, is open to group or others, or has the
    // wrong size.
    static SharedMemory Open(const std::string& name);

    // No object: every use of the mapping sees nullptr.
    SharedMemory() = default;

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    SharedObject* Object() const { return object_; }
    // True when this Open found the object new (or unfinished) and made it.
    bool CreatedHere() const { return createdHere_; }

    // Serialises transactions and resets across processes.
    void Lock() const;
    void Unlock() const;

  private:
    void Release() noexcept;

    SharedObject* object_ = nullptr;
    int fd_ = -1;
    bool createdHere_ = false;
};

// Holds the object's lock for one scope.
class SharedLock {
  public:
    explicit SharedLock(const SharedMemory& memory) : memory_(memory) { memory_.Lock(); }
    ~SharedLock() { memory_.Unlock(); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

  private:
    const SharedMemory& memory_;
};

}  // namespace cardi2c

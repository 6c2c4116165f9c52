// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/shared_memory.h"

#include "cardi2c/lib/mapping_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/warning.h"

namespace cardi2c {

namespace {

constexpr const char* kBlock = "shared block";
constexpr const char* kUndo = "undo record";

void Warn(const char* what, const std::string& name, const char* why) {
    common::Warn(std::string(what) + " " + name + " " + why + "; " +
                 (what == kBlock ? "running without it"
                                 : "a program that ends while it edits the rule table may leave "
                                   "it half changed"));
}

void Warn(const std::string& name, const char* why) {
    Warn(kBlock, name, why);
}

bool ValidName(const std::string& name) {
    // One leading slash and no other: anything else is not a portable
    // shared-memory name and could reach outside /dev/shm.
    return name.size() >= 2 && name.size() <= 255 && name[0] == '/' &&
           name.find('/', 1) == std::string::npos;
}

// Why an object is not to be trusted, from what fstat says of it; empty
// when it is ours and closed to everyone else.
std::string Untrusted(int fd, struct stat& status) {
    if (fstat(fd, &status) != 0) {
        return "cannot be inspected";
    }
    if (!S_ISREG(status.st_mode)) {
        return "is not a shared-memory object";
    }
    if (status.st_uid != geteuid()) {
        return "is owned by another user (uid " + std::to_string(status.st_uid) +
               "; that user or root can remove it from /dev/shm)";
    }
    if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return std::string("is open to group or others (mode ") + mode +
               "; remove it from /dev/shm)";
    }
    return {};
}

}  // namespace

std::string SharedObjectName() {
    if (const char* name = std::getenv("CARDI2C_SHM"); name != nullptr && *name != '\0') {
        return std::strcmp(name, "none") == 0 ? std::string() : std::string(name);
    }
    return "/cardi2c-" + std::to_string(geteuid());
}

std::string UndoObjectName(const std::string& name) {
    return name + ".undo";
}

// The object of a name, open for reading and writing: made when it does not
// exist (sizing it is the caller's), refused with words when it cannot be
// trusted. -1, having said why, when it cannot be had.
int OpenObject(const std::string& name, struct stat& status, const char* what) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0) {
        Warn(what, name, std::strerror(errno));
        return -1;
    }
    // Who owns the object, and who may open it, is checked on the
    // descriptor before any lock: another user's object is refused at
    // once, and a lock of another user's is never waited for (nobody else
    // can open an object of ours that is closed to group and others).
    if (const std::string refusal = Untrusted(fd, status); !refusal.empty()) {
        close(fd);
        Warn(what, name, refusal.c_str());
        return -1;
    }
    return fd;
}

SharedMemory SharedMemory::Open(const std::string& name) {
    SharedMemory memory;
    if (!ValidName(name)) {
        Warn(name, "is not a valid name (one leading slash, no other)");
        return memory;
    }
    struct stat status {};
    const int fd = OpenObject(name, status, kBlock);
    if (fd < 0) {
        return memory;
    }
    // Whoever holds the lock first and finds the object unsized or unfinished
    // initialises it; everyone else waits here until that is done.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    const char* refusal = nullptr;
    if (fstat(fd, &status) != 0) {
        refusal = "cannot be inspected";
    } else if (status.st_size != 0 && status.st_size != static_cast<off_t>(sizeof(SharedObject))) {
        refusal = "has the wrong size (from another version? remove it from /dev/shm)";
    } else if (status.st_size == 0 &&
               (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(SharedObject)) != 0)) {
        refusal = "cannot be sized";
    }
    void* address = MAP_FAILED;
    if (refusal == nullptr) {
        address = mmap(nullptr, sizeof(SharedObject), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) {
            refusal = "cannot be mapped";
        }
    }
    if (refusal != nullptr) {
        flock(fd, LOCK_UN);
        close(fd);
        Warn(name, refusal);
        return memory;
    }
    auto* object = static_cast<SharedObject*>(address);
    Guard(object, sizeof(SharedObject), memory.damaged_.get());
    if (MagicOf(*object).load(std::memory_order_acquire) != kStateMagic) {
        PowerOn(*object);
        memory.createdHere_ = true;
    }
    memory.object_ = object;
    memory.fd_ = fd;
    memory.name_ = name;
    memory.OpenUndoRecord();  // under the lock, so that one program makes it
    flock(fd, LOCK_UN);
    return memory;
}

void SharedMemory::OpenUndoRecord() {
    const std::string name = UndoObjectName(name_);
    if (!ValidName(name)) {
        Warn(kUndo, name, "is not a valid name (the block's name is too long)");
        return;
    }
    struct stat status {};
    const int fd = OpenObject(name, status, kUndo);
    if (fd < 0) {
        return;
    }
    const char* refusal = nullptr;
    if (status.st_size != 0 && status.st_size != static_cast<off_t>(sizeof(UndoRecord))) {
        refusal = "has the wrong size (from another version? remove it from /dev/shm)";
    } else if (status.st_size == 0 && ftruncate(fd, sizeof(UndoRecord)) != 0) {
        refusal = "cannot be sized";
    } else if (void* address =
                   mmap(nullptr, sizeof(UndoRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
               address == MAP_FAILED) {
        refusal = "cannot be mapped";
    } else {
        undo_ = static_cast<UndoRecord*>(address);
        Guard(undo_, sizeof(UndoRecord), damaged_.get());
    }
    close(fd);  // the block's lock guards the record too
    if (refusal != nullptr) {
        Warn(kUndo, name, refusal);
    }
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)),
      undo_(std::exchange(other.undo_, nullptr)),
      fd_(std::exchange(other.fd_, -1)),
      createdHere_(other.createdHere_),
      name_(std::move(other.name_)),
      lock_(std::exchange(other.lock_, std::make_unique<LockState>())),
      damaged_(std::exchange(other.damaged_, std::make_unique<std::atomic<bool>>(false))) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        Release();
        object_ = std::exchange(other.object_, nullptr);
        undo_ = std::exchange(other.undo_, nullptr);
        fd_ = std::exchange(other.fd_, -1);
        createdHere_ = other.createdHere_;
        name_ = std::move(other.name_);
        std::swap(lock_, other.lock_);
        std::swap(damaged_, other.damaged_);
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    Release();
}

void SharedMemory::Release() noexcept {
    if (object_ != nullptr) {
        Unguard(object_);
        munmap(object_, sizeof(SharedObject));
        object_ = nullptr;
    }
    if (undo_ != nullptr) {
        Unguard(undo_);
        munmap(undo_, sizeof(UndoRecord));
        undo_ = nullptr;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool SharedMemory::StillWhole() const {
    struct stat status {};
    return fstat(fd_, &status) == 0 && status.st_size == static_cast<off_t>(sizeof(SharedObject)) &&
           MagicOf(*object_).load(std::memory_order_acquire) == kStateMagic;
}

bool SharedMemory::Lock() const {
    if (fd_ < 0) {
        return false;
    }
    lock_->mutex.lock();
    if (damaged_->load()) {
        if (!lock_->told) {
            // A bus error in an access to it found it so (mapping_guard).
            lock_->told = true;
            Warn(name_, "was truncated under its mapping by another program");
        }
        lock_->mutex.unlock();  // an outer hold, if any, stays
        return false;
    }
    if (lock_->depth == 0) {
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Touching a truncated object would kill the process (SIGBUS): look
        // at it first, under the lock, so that it cannot change meanwhile.
        if (!StillWhole()) {
            damaged_->store(true);
            lock_->told = true;
            Warn(name_, "was truncated or overwritten by another program");
            flock(fd_, LOCK_UN);
            lock_->mutex.unlock();
            return false;
        }
        lock_->owner.store(std::this_thread::get_id());
        if (undo_ != nullptr && Restore(*undo_, object_->Block)) {
            common::Warn(std::string(kBlock) + " " + name_ +
                         ": a program ended while it held the lock, halfway through an edit; the "
                         "rule table is back as it was before");
        }
    }
    ++lock_->depth;
    return true;
}

void SharedMemory::Unlock() const {
    if (!HeldHere()) {
        return;
    }
    if (--lock_->depth == 0) {
        if (lock_->saved) {
            Commit(*undo_);
            lock_->saved = false;
        }
        lock_->owner.store(std::thread::id());
        flock(fd_, LOCK_UN);
    }
    lock_->mutex.unlock();
}

void SharedMemory::WillEdit() const {
    if (HeldHere() && !lock_->saved && undo_ != nullptr && Object() != nullptr) {
        SaveTable(*undo_, object_->Block);
        lock_->saved = true;
    }
}

bool SharedMemory::HeldHere() const {
    return lock_->owner.load() == std::this_thread::get_id();
}

}  // namespace cardi2c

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

// An object of the library's, and what goes without it.
struct Kind {
    const char* what;
    const char* without;
};

constexpr Kind kBlock{"shared block", "running without it"};
constexpr Kind kUndo{"undo record",
                     "a program that ends while it edits the rule table may leave it half changed"};
constexpr Kind kLock{"lock record", "the block's lock is handed over by its flock alone"};

void Warn(const Kind& kind, const std::string& name, const char* why) {
    common::Warn(std::string(kind.what) + " " + name + " " + why + "; " + kind.without);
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

// Why shm_open refused the object: the system's words, but for a directory
// in its place, which shm_open reports as EINVAL.
std::string WhyNotOpened(const std::string& name, int error) {
    struct stat status {};
    if ((error == EINVAL || error == EISDIR) && lstat(("/dev/shm" + name).c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        return "is a directory, not a shared-memory object (remove it from /dev/shm)";
    }
    return std::strerror(error);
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

std::string LockObjectName(const std::string& name) {
    return name + ".lock";
}

// The object of a name, open for reading and writing: made when it does not
// exist (sizing it is the caller's), refused with words when it cannot be
// trusted. -1, having said why, when it cannot be had.
int OpenObject(const std::string& name, struct stat& status, const Kind& what) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0) {
        Warn(what, name, WhyNotOpened(name, errno).c_str());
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
    // Whoever holds the flock first and finds the object unsized or
    // unfinished initialises it; everyone else waits here until that is done.
    if (!FlockRetried(fd, LOCK_EX)) {
        const std::string why = std::string("cannot be locked (") + std::strerror(errno) + ")";
        close(fd);
        Warn(name, why.c_str());
        return memory;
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
    memory.guarded_ = Guard(object, sizeof(SharedObject), memory.damaged_.get());
    if (MagicOf(*object).load(std::memory_order_acquire) != kStateMagic) {
        PowerOn(*object);
        memory.createdHere_ = true;
    }
    memory.object_ = object;
    memory.fd_ = fd;
    memory.name_ = name;
    memory.OpenUndoRecord();  // under the lock, so that one program makes them
    memory.OpenLockRecord();
    flock(fd, LOCK_UN);
    return memory;
}

namespace {

// An object of `size` bytes beside the block, mapped, and guarded as the
// block is; nullptr, having said why, when it cannot be had. The block's
// flock is held, so that one program makes it. With `kept`, the object's
// descriptor is left open there (-1 without a mapping).
void* MapBeside(const std::string& name, std::size_t size, const Kind& kind,
                std::atomic<bool>* damaged, int* kept = nullptr) {
    if (!ValidName(name)) {
        Warn(kind, name, "is not a valid name (the block's name is too long)");
        return nullptr;
    }
    struct stat status {};
    const int fd = OpenObject(name, status, kind);
    if (fd < 0) {
        return nullptr;
    }
    const char* refusal = nullptr;
    void* address = nullptr;
    if (status.st_size != 0 && status.st_size != static_cast<off_t>(size)) {
        refusal = "has the wrong size (from another version? remove it from /dev/shm)";
    } else if (status.st_size == 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        refusal = "cannot be sized";
    } else if (void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
               mapped == MAP_FAILED) {
        refusal = "cannot be mapped";
    } else {
        address = mapped;
        Guard(address, size, damaged);
    }
    if (kept != nullptr && address != nullptr) {
        *kept = fd;
    } else {
        close(fd);  // the block's lock covers these objects too
    }
    if (refusal != nullptr) {
        Warn(kind, name, refusal);
    }
    return address;
}

}  // namespace

void SharedMemory::OpenUndoRecord() {
    undo_ = static_cast<UndoRecord*>(
        MapBeside(UndoObjectName(name_), sizeof(UndoRecord), kUndo, damaged_.get()));
}

void SharedMemory::OpenLockRecord() {
    place_.Name = LockObjectName(name_);
    place_.BlockFd = fd_;
    lockRecord_ = static_cast<LockRecord*>(
        MapBeside(place_.Name, sizeof(LockRecord), kLock, damaged_.get(), &place_.RecordFd));
    if (lockRecord_ != nullptr) {
        MakeIfNew(*lockRecord_);
        // For the life of the process: a taker that cannot tell whether a
        // holder runs asks whether anyone else has the record open.
        FlockRetried(place_.RecordFd, LOCK_SH);
    }
}

void SharedMemory::LockState::StartAfresh(void* state) {
    auto& lock = *static_cast<LockState*>(state);
    lock.depth = 0;
    lock.owner.store(std::thread::id());
    lock.saved = false;
    lock.queued = false;
    lock.flocked = false;
    lock.forked = true;
}

void SharedMemory::OwnDescriptors() const {
    lock_->forked = false;
    const auto reopen = [](const std::string& name, int fd) {
        const int fresh = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fresh >= 0) {
            dup3(fresh, fd, O_CLOEXEC);
            close(fresh);
        }
    };
    reopen(name_, fd_);
    if (place_.RecordFd >= 0) {
        reopen(place_.Name, place_.RecordFd);
        FlockRetried(place_.RecordFd, LOCK_SH);
    }
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)),
      undo_(std::exchange(other.undo_, nullptr)),
      lockRecord_(std::exchange(other.lockRecord_, nullptr)),
      place_(std::exchange(other.place_, RecordPlace{})),
      guarded_(other.guarded_),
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
        lockRecord_ = std::exchange(other.lockRecord_, nullptr);
        place_ = std::exchange(other.place_, RecordPlace{});
        guarded_ = other.guarded_;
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
    if (lockRecord_ != nullptr) {
        Unguard(lockRecord_);
        munmap(lockRecord_, sizeof(LockRecord));
        lockRecord_ = nullptr;
    }
    if (place_.RecordFd >= 0) {
        close(place_.RecordFd);
        place_.RecordFd = -1;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool SharedMemory::StillWhole() const {
    // Where a truncation is survived, a look at the mark is enough: on a
    // truncated object it faults, and reads the zeros put in its place.
    // Elsewhere a fault would end the process: the size is looked at first.
    struct stat status {};
    if (!guarded_ &&
        (fstat(fd_, &status) != 0 || status.st_size != static_cast<off_t>(sizeof(SharedObject)))) {
        return false;
    }
    return MagicOf(*object_).load(std::memory_order_acquire) == kStateMagic;
}

bool SharedMemory::Lock() const {
    if (fd_ < 0) {
        return false;
    }
    LockThreads();
    if (lock_->forked) {
        OwnDescriptors();
    }
    if (damaged_->load()) {
        if (!lock_->told) {
            // A bus error in an access to it found it so (mapping_guard).
            lock_->told = true;
            Warn(name_, "was truncated under its mapping by another program");
        }
        UnlockThreads();  // an outer hold, if any, stays
        return false;
    }
    if (lock_->depth == 0) {
        if (!TakeBlock()) {
            UnlockThreads();
            return false;
        }
        // Under the lock, so that the object cannot change meanwhile.
        if (!StillWhole()) {
            damaged_->store(true);
            lock_->told = true;
            Warn(name_, "was truncated or overwritten by another program");
            GiveBlock();
            UnlockThreads();
            return false;
        }
        lock_->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        if (undo_ != nullptr && Restore(*undo_, object_->Block, name_)) {
            common::Warn(std::string(kBlock.what) + " " + name_ +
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
        lock_->owner.store(std::thread::id(), std::memory_order_relaxed);
        GiveBlock();
    }
    UnlockThreads();
}

bool SharedMemory::TakeBlock() const {
    if (lockRecord_ != nullptr && Usable(*lockRecord_)) {
        // The programs of this library wait for the mutex alone.
        if (!Take(*lockRecord_, place_)) {
            return false;
        }
        lock_->queued = true;
        if (!FlockWanted(*lockRecord_)) {
            return true;
        }
        if (TakeFlockToo(*lockRecord_, fd_)) {
            lock_->flocked = true;
            return true;
        }
    } else {
        // No mutex this library can use: the flock, and a word in the
        // record, if there is one, that asks its mutex's holders for it too.
        if (lockRecord_ != nullptr) {
            WantFlock(*lockRecord_);
        }
        if (FlockRetried(fd_, LOCK_EX)) {
            lock_->flocked = true;
            return true;
        }
    }
    const std::string why = std::string("cannot be locked (") + std::strerror(errno) + ")";
    GiveBlock();
    Warn(name_, why.c_str());
    return false;
}

void SharedMemory::GiveBlock() const {
    if (lock_->flocked) {
        lock_->flocked = false;
        flock(fd_, LOCK_UN);
    }
    if (lock_->queued) {
        lock_->queued = false;
        Give(*lockRecord_);
    }
}

void SharedMemory::WillEdit() const {
    if (HeldHere() && !lock_->saved && undo_ != nullptr && Object() != nullptr) {
        SaveTable(*undo_, object_->Block);
        lock_->saved = true;
    }
}

void SharedMemory::KeepThreadsApartWith(ProcessLock& outer) {
    lock_->outer = &outer;
}

bool SharedMemory::HeldHere() const {
    // Only the thread itself can find its own id there: relaxed is enough.
    return lock_->owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

}  // namespace cardi2c

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Nothing is allocated or freed while the library holds the block's lock:
// after a large rules file is parsed and freed, the allocator tidies what
// was freed at the first large allocation, which took 14 to 22 ms at
// 20,000 sections, and every other program on the block waited for it.
// The lock record's robust mutex, the block's lock, is wrapped
// (-Wl,--wrap=pthread_mutex_...) to tell when the lock is held, and this
// program's operator new and delete count what is allocated meanwhile.
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "cardi2c/lib/library.h"
#include "support/captured_stderr.h"
#include "support/many_rules_file.h"
#include "support/temp_dir.h"

extern "C" int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
extern "C" int __real_pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* deadline);
extern "C" int __real_pthread_mutex_unlock(pthread_mutex_t* mutex);

namespace {

struct Counts {
    bool held = false;
    long allocated = 0;  // while held
    long freed = 0;      // while held
    long taken = 0;      // how often the block's lock was taken
};
Counts counts;

// The block's lock is the one robust mutex of the process (glibc's kind bit).
bool IsTheBlocksLock(const pthread_mutex_t* mutex) {
    return (mutex->__data.__kind & 16) != 0;
}

int Note(pthread_mutex_t* mutex, int result) {
    if (IsTheBlocksLock(mutex) && (result == 0 || result == EOWNERDEAD)) {
        counts.held = true;
        ++counts.taken;
    }
    return result;
}

}  // namespace

extern "C" int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex) {
    return Note(mutex, __real_pthread_mutex_trylock(mutex));
}

extern "C" int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* deadline) {
    return Note(mutex, __real_pthread_mutex_timedlock(mutex, deadline));
}

extern "C" int __wrap_pthread_mutex_unlock(pthread_mutex_t* mutex) {
    if (IsTheBlocksLock(mutex)) {
        counts.held = false;
    }
    return __real_pthread_mutex_unlock(mutex);
}

namespace {

void* Allocate(std::size_t size) {
    counts.allocated += counts.held ? 1 : 0;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void Free(void* memory) {
    counts.freed += counts.held && memory != nullptr ? 1 : 0;
    std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    Free(memory);
}
void operator delete[](void* memory) noexcept {
    Free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    Free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    Free(memory);
}

namespace {

using cardi2c::DeviceCalls;
using cardi2c::Library;

using testing_support::ManyRulesFile;

// An i2c-dev adapter whose transfers answer `transferErrno` (0: success).
int transferErrno = 0;
int FakeOpen(const char*, int) {
    return 5;
}
int FakeIoctl(int, unsigned long request, void* argument) {
    switch (request) {
        case I2C_FUNCS:
            *static_cast<unsigned long*>(argument) = I2C_FUNC_I2C;
            return 0;
        case I2C_SLAVE:
            return 0;
        case I2C_RDWR:
            errno = transferErrno;
            return transferErrno != 0 ? -1 : 1;
        default:
            errno = ENOTTY;
            return -1;
    }
}
int FakeClose(int) {
    return 0;
}

class LockHold : public ::testing::Test {
  protected:
    LockHold() {
        windir.Write("busrules.ini", ManyRulesFile(500));
        std::filesystem::create_directories(system.Path() / "sys/bus/i2c/devices/i2c-4");
        std::ofstream(system.Path() / "sys/bus/i2c/devices/i2c-4/name") << "SMBus stub driver\n";
        std::filesystem::create_directories(system.Path() / "dev");
        std::ofstream(system.Path() / "dev/i2c-4");
    }
    ~LockHold() override {
        transferErrno = 0;
        testing_support::RemoveSharedObjects(name);
    }

    // A library as a program that starts has it, on a block that a
    // program before it made (and applied the rules of).
    std::unique_ptr<Library> On(const std::string& bus) {
        testing_support::RemoveSharedObjects(name);
        Library(name, "sim", windir.Path()).Block();
        auto library = std::make_unique<Library>(
            name, bus, windir.Path(), "the test", DeviceCalls{FakeOpen, FakeIoctl, FakeClose},
            cardi2c::SystemPaths{system.Path() / "sys", system.Path() / "dev"});
        counts = {};
        return library;
    }

    testing_support::TempDir windir;
    testing_support::TempDir system;
    std::string name = testing_support::UniqueShmName();
};

TEST_F(LockHold, NothingIsAllocatedWhileTheLockIsHeld) {
    // An apply and a reset on each bus (the device is reached before the
    // lock), and a transfer where it has no device node to look for (a
    // single transfer on a hardware bus opens its node under the lock, as
    // i2c-tools would, which costs a few short names).
    const struct {
        const char* what;
        const char* bus;
        int transferErrno;
        bool transfer;
    } cases[] = {
        {"the simulated card", "sim", 0, true},
        {"an adapter found by its name", "i2c:SMBus stub driver", 0, false},
        {"an adapter whose transfers fail", "i2c:SMBus stub driver", EIO, false},
        {"no bus at all", "nonsense", 0, true},
    };
    for (const auto& c : cases) {
        testing_support::CapturedStderr captured;
        const auto library = On(c.bus);
        transferErrno = c.transferErrno;
        int failed = 0;
        const int loaded = library->ApplyPersistentRules(&failed);
        if (c.transfer) {
            const std::uint8_t bytes[2] = {0x01, 0x06};
            library->Access({0, 0x88, 0, 2, 0, bytes, nullptr});
        }
        library->Reset();
        const std::string said = captured.Take();
        EXPECT_EQ(loaded, 64) << c.what;
        EXPECT_EQ(failed, c.transferErrno != 0 || std::string(c.bus) == "nonsense" ? 64 : 0)
            << c.what;
        EXPECT_EQ(counts.allocated, 0) << c.what;
        EXPECT_EQ(counts.freed, 0) << c.what;
        EXPECT_FALSE(counts.held) << c.what;
        EXPECT_GT(counts.taken, 0) << c.what << ": the lock was never seen taken";
        // The rules the full table left out are said too, after the lock.
        EXPECT_NE(said.find("the rule table is full: 436 rules of busrules.ini not loaded"),
                  std::string::npos)
            << c.what << ": " << said;
        if (failed != 0) {
            // The words of each rule not applied are still said, after the lock.
            EXPECT_NE(said.find("the rule \"Rule0\" was not applied: could not read register 0x01"),
                      std::string::npos)
                << said;
        }
    }
}

}  // namespace

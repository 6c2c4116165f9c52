// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cardi2c/lib/library.h"
#include "support/captured_stderr.h"
#include "support/temp_dir.h"

namespace {

using cardi2c::SharedMemory;

// A shared-memory name for one test, unlinked afterwards.
class ShmName {
  public:
    ShmName() : name_(testing_support::UniqueShmName()) {}
    ~ShmName() { testing_support::RemoveSharedObjects(name_); }
    const std::string& operator*() const { return name_; }

  private:
    std::string name_;
};

// Makes the object by hand, as another program or user might have left it.
void MakeObject(const std::string& name, mode_t mode, off_t size, uid_t owner) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, mode), 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    if (owner != geteuid()) {
        ASSERT_EQ(fchown(fd, owner, static_cast<gid_t>(-1)), 0);
    }
    close(fd);
}

mode_t ModeOf(const std::string& name) {
    struct stat status {};
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    fstat(fd, &status);
    close(fd);
    return status.st_mode & 0777;
}

TEST(SharedMemory, IsCreatedPrivateAtVersionTwoWithNoRules) {
    ShmName name;
    const SharedMemory memory = SharedMemory::Open(*name);
    ASSERT_NE(memory.Object(), nullptr);
    EXPECT_TRUE(memory.CreatedHere());
    EXPECT_EQ(ModeOf(*name), 0600u);
    EXPECT_EQ(memory.Object()->Block.Version, 2);
    EXPECT_EQ(memory.Object()->Block.RuleCount, 0);
    EXPECT_EQ(memory.Object()->State.DecoderRegisters[0x01], 0x03);

    const SharedMemory again = SharedMemory::Open(*name);
    ASSERT_NE(again.Object(), nullptr);
    EXPECT_FALSE(again.CreatedHere());
}

TEST(SharedMemory, TwoProcessesSeeOneBlockAndOneDecoder) {
    ShmName name;
    // Both start at once: exactly one of them initialises the object.
    int created = 0;
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SharedMemory memory = SharedMemory::Open(*name);
            if (memory.Object() == nullptr) {
                _exit(3);
            }
            memory.Object()->State.DecoderRegisters[0x20 + (memory.CreatedHere() ? 1 : 2)] = 0x5A;
            _exit(memory.CreatedHere() ? 1 : 0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3);
        created += WEXITSTATUS(status);
    }
    EXPECT_EQ(created, 1);
    const SharedMemory memory = SharedMemory::Open(*name);
    ASSERT_NE(memory.Object(), nullptr);
    EXPECT_EQ(memory.Object()->State.DecoderRegisters[0x21], 0x5A);
    EXPECT_EQ(memory.Object()->State.DecoderRegisters[0x22], 0x5A);
}

TEST(SharedMemory, RefusesObjectsItCannotTrust) {
    const struct {
        const char* why;
        mode_t mode;
        off_t size;
        bool foreign;
    } cases[] = {
        {"writable by group", 0620, sizeof(cardi2c::SharedObject), false},
        {"writable by others", 0606, sizeof(cardi2c::SharedObject), false},
        // Anyone who can open it can hold its lock.
        {"readable by group", 0640, sizeof(cardi2c::SharedObject), false},
        {"readable by others", 0604, sizeof(cardi2c::SharedObject), false},
        {"too small", 0600, 100, false},
        {"too large", 0600, sizeof(cardi2c::SharedObject) + 4096, false},
        {"someone else's", 0600, sizeof(cardi2c::SharedObject), true},
    };
    for (const auto& c : cases) {
        if (c.foreign && geteuid() != 0) {
            continue;  // only root can hand an object to another user
        }
        ShmName name;
        MakeObject(*name, c.mode, c.size, c.foreign ? 65534 : geteuid());
        testing_support::CapturedStderr captured;
        const SharedMemory memory = SharedMemory::Open(*name);
        const std::string warning = captured.Take();
        EXPECT_EQ(memory.Object(), nullptr) << c.why;
        EXPECT_NE(warning.find("running without it"), std::string::npos) << c.why;
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << c.why;
    }
}

// A directory in the place of the block, its undo record or its lock
// record is named as what it is, not by the system's "Invalid argument".
TEST(SharedMemory, ADirectoryInThePlaceOfAnObjectIsCalledOne) {
    for (const char* suffix : {"", ".undo", ".lock"}) {
        ShmName name;
        std::filesystem::create_directory("/dev/shm" + *name + suffix);
        testing_support::CapturedStderr captured;
        const SharedMemory memory = SharedMemory::Open(*name);
        const std::string warning = captured.Take();
        std::filesystem::remove("/dev/shm" + *name + suffix);
        EXPECT_NE(warning.find(*name + suffix +
                               " is a directory, not a shared-memory object (remove it from "
                               "/dev/shm)"),
                  std::string::npos)
            << suffix << ": " << warning;
        EXPECT_EQ(warning.find("Invalid argument"), std::string::npos) << suffix << ": " << warning;
    }
}

// Another user made the object first, open to all and of the right size,
// and holds its lock: the object is refused at once, with words, and
// nobody waits for that lock. The squatter is a child with another uid;
// the one who opens is another child, so that a wait ends in a clear
// failure instead of a test that hangs.
TEST(SharedMemory, AnotherUsersObjectIsRefusedWithoutWaitingForItsLock) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can act as a second user";
    }
    ShmName name;
    testing_support::TempDir dir;
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t squatter = fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        close(ready[0]);
        close(release[1]);
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        const int fd = shm_open((*name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, sizeof(cardi2c::SharedObject)) != 0 ||
            flock(fd, LOCK_EX) != 0) {
            _exit(4);
        }
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);  // holds the lock until the test ends
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the second user could not make the object";

    const std::filesystem::path said = dir.Path() / "stderr";
    const pid_t user = fork();
    ASSERT_GE(user, 0);
    if (user == 0) {
        alarm(30);
        dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        const SharedMemory memory = SharedMemory::Open(*name);
        _exit(memory.Object() == nullptr ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(user, &status, 0), user);
    close(release[1]);
    waitpid(squatter, nullptr, 0);
    ASSERT_FALSE(WIFSIGNALED(status)) << "waited for the other user's lock";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string warning = testing_support::ReadFile(said);
    EXPECT_NE(warning.find("is owned by another user (uid 65534"), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

TEST(SharedMemory, AnUnfinishedObjectIsInitialisedByTheNextUser) {
    ShmName name;
    MakeObject(*name, 0600, 0, geteuid());  // a creator that died before sizing it
    const SharedMemory memory = SharedMemory::Open(*name);
    ASSERT_NE(memory.Object(), nullptr);
    EXPECT_TRUE(memory.CreatedHere());
    EXPECT_EQ(memory.Object()->Block.Version, 2);
}

TEST(SharedMemory, RefusesNamesThatAreNotPlainObjectNames) {
    for (const char* name : {"", "/", "noslash", "/a/b", "/../etc"}) {
        testing_support::CapturedStderr captured;
        EXPECT_EQ(SharedMemory::Open(name).Object(), nullptr) << name;
        captured.Take();
    }
}

// A Lock that answers false holds nothing: not the lock of the other
// threads, not a depth for an Unlock to end. Run in a child, so that a lock
// left held ends in a clear failure instead of a test that hangs.
TEST(SharedMemory, ALockThatFailsHoldsNothing) {
    ShmName name;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(30);
        SharedMemory memory = SharedMemory::Open(*name);
        if (memory.Object() == nullptr || !memory.Lock()) {
            _exit(3);
        }
        memory.Unlock();
        const int fd = shm_open((*name).c_str(), O_RDWR, 0);
        if (fd < 0 || ftruncate(fd, 0) != 0) {
            _exit(4);
        }
        close(fd);
        dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        const bool failed = !memory.Lock() && !memory.HeldHere();
        if (!failed) {
            _exit(5);
        }
        memory.Unlock();  // holds nothing: does nothing
        // Another thread must not wait for a lock that nobody holds.
        std::thread other([&] { _exit(memory.Lock() ? 6 : 0); });
        other.join();
        _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status))
        << "the other thread waited (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs `body` in a child with its stderr in `said`; its exit status.
template <typename Body>
int InChild(const std::filesystem::path& said, Body body) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The object shrinks under the mapping, and the next access is one without
// the lock's look at the size first (as a program's own read of the block
// is): the access faults, and the process goes on without the block.
TEST(SharedMemory, AnAccessPastTheEndOfATruncatedObjectIsSurvived) {
    ShmName name;
    testing_support::TempDir dir;
    const std::filesystem::path said = dir.Path() / "stderr";
    const int status = InChild(said, [&] {
        SharedMemory memory = SharedMemory::Open(*name);
        cardi2c::SharedObject* object = memory.Object();
        if (object == nullptr) {
            return 3;
        }
        const int fd = shm_open((*name).c_str(), O_RDWR, 0);
        if (fd < 0 || ftruncate(fd, 0) != 0) {
            return 4;
        }
        const volatile std::int32_t* version = &object->Block.Version;
        if (*version != 0) {  // private zero pages in its place now
            return 5;
        }
        object->Block.RuleTable[63].Entries[19].OrValue = 1;  // writes too
        if (memory.Object() != nullptr || memory.Lock() || memory.Lock()) {
            return 6;
        }
        return 0;
    });
    ASSERT_FALSE(WIFSIGNALED(status)) << "died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string warning = testing_support::ReadFile(said);
    EXPECT_NE(warning.find("was truncated under its mapping"), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

// A process of the same user truncates the object and gives it its size
// back, again and again, while a program works on the block: it lives on.
TEST(SharedMemory, AnObjectTruncatedAndRestoredInALoopKillsNobody) {
    ShmName name;
    testing_support::TempDir dir;
    const std::filesystem::path said = dir.Path() / "stderr";
    { const SharedMemory made = SharedMemory::Open(*name); }
    const pid_t truncator = fork();
    ASSERT_GE(truncator, 0);
    if (truncator == 0) {
        const int fd = shm_open((*name).c_str(), O_RDWR, 0);
        for (int i = 0; fd >= 0 && i < 20000; ++i) {
            (void)!ftruncate(fd, 0);
            (void)!ftruncate(fd, sizeof(cardi2c::SharedObject));
        }
        _exit(0);
    }
    const int status = InChild(said, [&] {
        cardi2c::Library library(*name, "sim", dir.Path());
        SharedBlock* block = library.Block();
        std::uint8_t reg = 0x01;
        std::uint8_t value = 0;
        int sum = 0;
        for (int i = 0; i < 20000; ++i) {
            library.Access({0, 0x88, 0, 1, 1, &reg, &value});
            if (block != nullptr) {
                sum += block->RuleCount + block->RuleTable[63].Name[40];
                block->RuleTable[63].Name[40] = 0;
            }
            if (library.LockBlock()) {
                library.UnlockBlock();
            }
        }
        return sum >= 0 ? 0 : 1;
    });
    waitpid(truncator, nullptr, 0);
    ASSERT_FALSE(WIFSIGNALED(status)) << "died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SharedMemory, TheNameComesFromTheEnvironment) {
    setenv("CARDI2C_SHM", "/chosen", 1);
    EXPECT_EQ(cardi2c::SharedObjectName(), "/chosen");
    setenv("CARDI2C_SHM", "none", 1);
    EXPECT_EQ(cardi2c::SharedObjectName(), "");
    unsetenv("CARDI2C_SHM");
    EXPECT_EQ(cardi2c::SharedObjectName(), "/cardi2c-" + std::to_string(geteuid()));
}

}  // namespace

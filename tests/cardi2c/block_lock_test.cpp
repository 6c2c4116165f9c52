// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The block's lock across programs: the lock record's mutex, which the
// programs of this library queue on, and the block's flock, which its
// holder takes and which older libraries know alone. Each program runs in
// a child with an alarm, so that a wait that never ends is a clear failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "cardi2c/lib/lock_record.h"
#include "cardi2c/lib/shared_memory.h"
#include "support/temp_dir.h"

namespace {

using cardi2c::LockRecord;
using cardi2c::SharedMemory;

constexpr int kSteps = 3000;

class BlockLock : public ::testing::Test {
  protected:
    BlockLock() {
        const SharedMemory made = SharedMemory::Open(name);
        EXPECT_NE(made.Object(), nullptr);
        void* shared =
            mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        counter = static_cast<volatile long*>(shared);
    }
    ~BlockLock() override {
        munmap(const_cast<long*>(counter), sizeof(long));
        testing_support::RemoveSharedObjects(name);
    }

    // One step on a number that two programs change: read, let the other
    // one run, write. Only a lock that keeps them apart keeps every step.
    void Step() const {
        const long seen = *counter;
        sched_yield();
        *counter = seen + 1;
    }

    // Runs `body` in a child that the alarm ends after 30 s; its pid.
    static pid_t Program(const std::function<int()>& body) {
        const pid_t child = fork();
        if (child == 0) {
            alarm(30);
            _exit(body());
        }
        return child;
    }

    // The exit code of a program, or 128 + its signal.
    static int Outcome(pid_t child) {
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }

    // kSteps steps, each under the lock of a program of this library.
    int StepsOfThisLibrary() const {
        SharedMemory memory = SharedMemory::Open(name);
        for (int i = 0; i < kSteps; ++i) {
            if (!memory.Lock()) {
                return 3;
            }
            Step();
            memory.Unlock();
        }
        return 0;
    }

    // A mapping of the lock record, as a test looks at it from outside.
    LockRecord* MapRecord(int flags = O_RDWR) const {
        const int fd = shm_open(cardi2c::LockObjectName(name).c_str(), flags, 0);
        if (fd < 0) {
            return nullptr;
        }
        void* address =
            mmap(nullptr, sizeof(LockRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return address == MAP_FAILED ? nullptr : static_cast<LockRecord*>(address);
    }

    std::string name = testing_support::UniqueShmName();
    volatile long* counter = nullptr;
};

TEST_F(BlockLock, KeepsOutAProgramWhoseLibraryKnowsTheFlockAlone) {
    const pid_t older = Program([&] {
        const int fd = shm_open(name.c_str(), O_RDWR, 0);
        for (int i = 0; fd >= 0 && i < kSteps; ++i) {
            flock(fd, LOCK_EX);
            Step();
            flock(fd, LOCK_UN);
        }
        return fd >= 0 ? 0 : 3;
    });
    const pid_t ours = Program([&] { return StepsOfThisLibrary(); });
    EXPECT_EQ(Outcome(older), 0);
    EXPECT_EQ(Outcome(ours), 0);
    EXPECT_EQ(*counter, 2 * kSteps);
}

TEST_F(BlockLock, KeepsTwoProgramsOfThisLibraryApart) {
    const pid_t first = Program([&] { return StepsOfThisLibrary(); });
    const pid_t second = Program([&] { return StepsOfThisLibrary(); });
    EXPECT_EQ(Outcome(first), 0);
    EXPECT_EQ(Outcome(second), 0);
    EXPECT_EQ(*counter, 2 * kSteps);
}

// The holder holds the record's mutex as well as the flock, and lets both go.
TEST_F(BlockLock, IsTheRecordsMutexAndTheFlock) {
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = Program([&] {
        SharedMemory memory = SharedMemory::Open(name);
        if (!memory.Lock()) {
            return 3;
        }
        char byte = 1;
        (void)!write(held[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        memory.Unlock();
        (void)!write(held[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        return 0;
    });
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    EXPECT_TRUE(cardi2c::Usable(*record));
    EXPECT_EQ(pthread_mutex_trylock(&record->Mutex), EBUSY);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    (void)!write(release[1], &byte, 1);
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    EXPECT_EQ(pthread_mutex_trylock(&record->Mutex), 0);
    pthread_mutex_unlock(&record->Mutex);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    flock(fd, LOCK_UN);
    (void)!write(release[1], &byte, 1);
    EXPECT_EQ(Outcome(holder), 0);
    close(fd);
    munmap(record, sizeof(LockRecord));
}

TEST_F(BlockLock, AHolderKilledWhileItHoldsItStopsNobody) {
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t holder = Program([&] {
        SharedMemory memory = SharedMemory::Open(name);
        if (!memory.Lock()) {
            return 3;
        }
        char byte = 1;
        (void)!write(held[1], &byte, 1);
        pause();
        return 4;
    });
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    kill(holder, SIGKILL);
    EXPECT_EQ(Outcome(holder), 128 + SIGKILL);
    const pid_t next = Program([&] { return StepsOfThisLibrary(); });
    EXPECT_EQ(Outcome(next), 0) << "the next program waited for the killed one";
    EXPECT_EQ(*counter, kSteps);
}

// A record that a library of another layout made (a 32-bit one beside a
// 64-bit one) is left alone, even while its mutex is held, and the flock
// excludes alone.
TEST_F(BlockLock, LeavesARecordOfAnotherLayoutAlone) {
    LockRecord* record = MapRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(cardi2c::Usable(*record));
    ASSERT_EQ(pthread_mutex_lock(&record->Mutex), 0);  // held by this test from here on
    record->Layout ^= 0x100;
    LockRecord before;
    std::memcpy(&before, record, sizeof before);
    const pid_t first = Program([&] { return StepsOfThisLibrary(); });
    const pid_t second = Program([&] { return StepsOfThisLibrary(); });
    EXPECT_EQ(Outcome(first), 0) << "it waited for a mutex of another layout";
    EXPECT_EQ(Outcome(second), 0);
    EXPECT_EQ(*counter, 2 * kSteps);
    EXPECT_EQ(std::memcmp(&before, record, sizeof before), 0);
    record->Layout ^= 0x100;
    pthread_mutex_unlock(&record->Mutex);
    munmap(record, sizeof(LockRecord));
}

// Another user made the lock record, open to all, and holds its mutex: the
// record is refused with words, and nobody waits for that mutex.
TEST_F(BlockLock, AnotherUsersRecordIsRefusedAndNeverWaitedFor) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can act as a second user";
    }
    testing_support::RemoveSharedObjects(name);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t squatter = Program([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            return 3;
        }
        const int fd =
            shm_open(cardi2c::LockObjectName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, sizeof(LockRecord)) != 0) {
            return 4;
        }
        void* address =
            mmap(nullptr, sizeof(LockRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        auto* record = static_cast<LockRecord*>(address);
        cardi2c::MakeIfNew(*record);
        if (!cardi2c::Take(*record)) {
            return 5;
        }
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);  // holds it until the test ends
        return 0;
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the second user could not make the record";
    testing_support::TempDir dir;
    const std::string said = (dir.Path() / "stderr").string();
    const pid_t user = Program([&] {
        dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        return StepsOfThisLibrary();
    });
    EXPECT_EQ(Outcome(user), 0) << "it waited for the other user's mutex";
    (void)!write(release[1], &byte, 1);
    EXPECT_EQ(Outcome(squatter), 0);
    const std::string warning = testing_support::ReadFile(said);
    EXPECT_NE(warning.find("lock record " + cardi2c::LockObjectName(name) +
                           " is owned by another user (uid 65534"),
              std::string::npos)
        << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/mapping_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace {

constexpr std::size_t kPage = 4096;

// A page of a shared object of its own, mapped; Truncate makes an access
// to it raise SIGBUS.
class Mapping {
  public:
    Mapping() {
        const std::string name = testing_support::UniqueShmName();
        fd_ = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        shm_unlink(name.c_str());
        if (fd_ < 0 || ftruncate(fd_, kPage) != 0) {
            std::_Exit(90);
        }
        address_ = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (address_ == MAP_FAILED) {
            std::_Exit(91);
        }
        Byte() = 7;
    }
    ~Mapping() {
        munmap(address_, kPage);
        close(fd_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    void Truncate() const {
        if (ftruncate(fd_, 0) != 0) {
            std::_Exit(92);
        }
    }
    void* Address() const { return address_; }
    volatile std::uint8_t& Byte() const { return *static_cast<volatile std::uint8_t*>(address_); }

  private:
    int fd_ = -1;
    void* address_ = MAP_FAILED;
};

// What the handler installed before ours saw.
volatile void* earlierAddress = nullptr;
volatile sig_atomic_t earlierCalls = 0;

// As a program's own handler might: it notes the fault, maps a page over
// it so that the access can be made again, and clobbers errno.
void EarlierWithInfo(int, siginfo_t* info, void*) {
    earlierAddress = info->si_addr;
    earlierCalls = earlierCalls + 1;
    const auto page = reinterpret_cast<std::uintptr_t>(info->si_addr) & ~(kPage - 1);
    mmap(reinterpret_cast<void*>(page), kPage, PROT_READ | PROT_WRITE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    errno = EIO;
}

void EarlierPlain(int signal) {
    std::_Exit(signal == SIGBUS ? 43 : 44);
}

void Install(const struct sigaction& action) {
    if (sigaction(SIGBUS, &action, nullptr) != 0) {
        std::_Exit(93);
    }
}

// The bodies of the tests below, each in a process of its own: they end
// it with a code that says what went wrong (0: nothing).
[[noreturn]] void HandOffWithInfo() {
    struct sigaction earlier {};
    earlier.sa_sigaction = EarlierWithInfo;
    earlier.sa_flags = SA_SIGINFO;
    Install(earlier);
    const Mapping guarded, other;
    std::atomic<bool> damaged{false};
    if (!cardi2c::Guard(guarded.Address(), kPage, &damaged)) {
        std::_Exit(1);
    }
    other.Truncate();
    // The fences keep errno in memory around the access, as a handler sees it.
    errno = 1234;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::uint8_t read = other.Byte();  // faults, and is made again
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const int after = errno;
    if (earlierCalls != 1 || earlierAddress != other.Address()) {
        std::_Exit(2);
    }
    if (read != 0 || after != 1234) {
        std::_Exit(3);
    }
    if (damaged.load() || guarded.Byte() != 7) {
        std::_Exit(4);  // the guarded mapping was left alone
    }
    cardi2c::Unguard(guarded.Address());
    std::_Exit(0);
}

[[noreturn]] void HandOffToAPlainHandler() {
    struct sigaction earlier {};
    earlier.sa_handler = EarlierPlain;
    Install(earlier);
    const Mapping guarded, other;
    std::atomic<bool> damaged{false};
    cardi2c::Guard(guarded.Address(), kPage, &damaged);
    other.Truncate();
    [[maybe_unused]] const std::uint8_t read = other.Byte();
    std::_Exit(1);
}

[[noreturn]] void FaultWithoutAHandlerBefore() {
    struct sigaction none {};
    none.sa_handler = SIG_DFL;
    Install(none);
    const Mapping guarded, other;
    std::atomic<bool> damaged{false};
    cardi2c::Guard(guarded.Address(), kPage, &damaged);
    other.Truncate();
    [[maybe_unused]] const std::uint8_t read = other.Byte();
    std::_Exit(1);
}

[[noreturn]] void KillWithoutAHandlerBefore() {
    struct sigaction none {};
    none.sa_handler = SIG_DFL;
    Install(none);
    const Mapping guarded;
    std::atomic<bool> damaged{false};
    cardi2c::Guard(guarded.Address(), kPage, &damaged);
    kill(getpid(), SIGBUS);
    std::_Exit(1);
}

[[noreturn]] void FillTheTable() {
    const Mapping mappings[cardi2c::kGuardedMappings + 1];
    std::atomic<bool> damaged[cardi2c::kGuardedMappings + 1] = {};
    for (int i = 0; i < cardi2c::kGuardedMappings; ++i) {
        if (!cardi2c::Guard(mappings[i].Address(), kPage, &damaged[i])) {
            std::_Exit(10 + i);
        }
    }
    const Mapping& extra = mappings[cardi2c::kGuardedMappings];
    std::atomic<bool>& extraDamaged = damaged[cardi2c::kGuardedMappings];
    if (cardi2c::Guard(extra.Address(), kPage, &extraDamaged)) {
        std::_Exit(2);
    }
    for (int i : {0, cardi2c::kGuardedMappings - 1}) {
        mappings[i].Truncate();
        if (mappings[i].Byte() != 0 || !damaged[i].load()) {
            std::_Exit(3);
        }
        mappings[i].Byte() = 5;  // private zero pages now, written freely
    }
    for (int i = 1; i < cardi2c::kGuardedMappings - 1; ++i) {
        if (damaged[i].load() || mappings[i].Byte() != 7) {
            std::_Exit(4);
        }
    }
    cardi2c::Unguard(mappings[3].Address());
    cardi2c::Unguard(mappings[3].Address());  // twice: nothing more
    cardi2c::Unguard(&extraDamaged);          // never guarded: nothing
    if (!cardi2c::Guard(extra.Address(), kPage, &extraDamaged)) {
        std::_Exit(5);
    }
    if (cardi2c::Guard(mappings[3].Address(), kPage, &damaged[3])) {
        std::_Exit(6);  // the freed place was taken
    }
    extra.Truncate();
    if (extra.Byte() != 0 || !extraDamaged.load() || damaged[3].load()) {
        std::_Exit(7);
    }
    std::_Exit(0);
}

[[noreturn]] void TruncateAnUnguardedMapping() {
    struct sigaction none {};
    none.sa_handler = SIG_DFL;
    Install(none);
    const Mapping mapping;
    std::atomic<bool> damaged{false};
    cardi2c::Guard(mapping.Address(), kPage, &damaged);
    cardi2c::Unguard(mapping.Address());
    mapping.Truncate();
    [[maybe_unused]] const std::uint8_t read = mapping.Byte();
    std::_Exit(1);
}

// These run in a process of their own (the death tests' "threadsafe" style
// starts the test anew): the handler is installed at the first Guard of a
// process, over the handler that is there then, and the table starts empty.
class MappingGuard : public ::testing::Test {
  protected:
    MappingGuard() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A SIGBUS outside every guarded mapping goes to the handler of before,
// with its siginfo; errno is as the interrupted code left it.
TEST_F(MappingGuard, HandsASignalNotOursToTheHandlerInstalledBefore) {
    EXPECT_EXIT(HandOffWithInfo(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MappingGuard, HandsASignalNotOursToAPlainHandlerInstalledBefore) {
    EXPECT_EXIT(HandOffToAPlainHandler(), ::testing::ExitedWithCode(43), "");
}

// Without a handler of before, the signal's own action ends the process, as
// it would have without us: for a fault, and for a signal sent by kill.
TEST_F(MappingGuard, WithoutAHandlerBeforeASignalNotOursEndsTheProcess) {
    EXPECT_EXIT(FaultWithoutAHandlerBefore(), ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(KillWithoutAHandlerBefore(), ::testing::KilledBySignal(SIGBUS), "");
}

// Sixteen mappings are guarded at once, and each survives its truncation,
// the last place's too; a seventeenth is refused until a place is free,
// and then takes it.
TEST_F(MappingGuard, AFullTableRefusesTheNextMappingUntilOneIsUnguarded) {
    EXPECT_EXIT(FillTheTable(), ::testing::ExitedWithCode(0), "");
}

// A mapping that is no longer guarded is not replaced: its truncation ends
// the process as it would without us.
TEST_F(MappingGuard, AnUnguardedMappingIsNoLongerReplaced) {
    EXPECT_EXIT(TruncateAnUnguardedMapping(), ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Several programs on one block at once, on the real library: switchers
// that replace their rule at every click and a `cardi2c apply` that loads
// the persistent rule again and again. Each child is a process of its own,
// as users run them; the table must end with exactly one whole NORMFLIP
// rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "app/language.h"
#include "app/library_link.h"
#include "bus/library_bus_entry.h"
#include "bus/transfers.h"
#include "cardi2c_admin.h"
#include "rules/rules.h"
#include "support/fakes.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "ui/video_standard.h"

namespace {

constexpr int kSwitchers = 4;
constexpr int kSwitchesEach = 20000;
constexpr int kApplies = 200;

// One normflip, clicking its button over and over. Runs in a child that
// has not touched the library before, so that it opens the block itself.
int Switcher() {
    bus::LibraryBusEntry entry;
    testing_support::RecordingMessageBoxes boxes;
    const common::Profiles profiles(getenv("WINDIR"));
    app::Language language(
        profiles, [] { return 1; }, "");
    rules::RuleRegistry registry;
    app::LibraryLink link(entry, language, boxes, registry, "");
    language.SelectLanguage();
    link.LinkLibrary();
    if (link.SharedPtr() == nullptr) {
        return 3;
    }
    bus::Transfers transfers(entry, language, boxes);
    rules::Rules rules(link, registry, profiles);
    ui::VideoStandard standard(transfers, rules);
    testing_support::CaptionRecorder button;
    for (int i = 0; i < kSwitchesEach; ++i) {
        standard.ToggleStandard(button);
        button.captions.clear();
    }
    return boxes.shown.empty() ? 0 : 4;
}

int Applier() {
    for (int i = 0; i < kApplies; ++i) {
        if (cardi2c_apply_rules() != 1) {
            return 5;
        }
    }
    return 0;
}

template <typename Body>
pid_t Spawn(Body body) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A child must not outlive a test that was killed (a timeout).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(6);
        }
        _exit(body());
    }
    return pid;
}

std::vector<int> Row(const RuleEntry& e) {
    return {e.RegA, e.RegB, e.AndMask, e.OrValue};
}

TEST(ManyPrograms, SwitchesAndAppliesAtOnceLeaveOneWholeRule) {
    testing_support::TempDir windir;
    windir.Write("busrules.ini", testing_support::SecamRulesFile());
    const std::string name = testing_support::UniqueShmName();
    setenv("CARDI2C_SHM", name.c_str(), 1);
    setenv("CARDI2C_BUS", "sim", 1);
    setenv("WINDIR", windir.Path().c_str(), 1);

    std::vector<pid_t> children;
    for (int i = 0; i < kSwitchers; ++i) {
        children.push_back(Spawn(Switcher));
    }
    children.push_back(Spawn(Applier));
    for (pid_t child : children) {
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }

    // The table as any program now sees it.
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    void* mapped = mmap(nullptr, sizeof(SharedBlock), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto& block = *static_cast<const SharedBlock*>(mapped);
    EXPECT_EQ(block.RuleCount, 1);
    const SharedRule& rule = block.RuleTable[0];
    EXPECT_EQ(rule.Name[0], 8);
    EXPECT_EQ(std::memcmp(rule.Name + 1, "NORMFLIP", 8), 0);
    EXPECT_EQ(+rule.WatchPort, 0x88);
    EXPECT_EQ(std::memcmp(rule.WatchRegs, ui::WatchedRegisters.Bytes.data(), 32), 0);
    std::vector<std::vector<int>> rows;
    for (int n = 0; n < rule.EntryCount && n < CARDI2C_RULE_ENTRIES; ++n) {
        rows.push_back(Row(rule.Entries[n]));
    }
    const std::vector<std::vector<int>> secam = {
        {0x01, 0x01, 0xF8, 0x06}, {0x19, 0x19, 0x00, 0xA0}, {0x0B, 0x0B, 0xFC, 0x00}};
    const std::vector<std::vector<int>> pal = {{0x01, 0x01, 0xF8, 0x03}, {0x19, 0x19, 0x00, 0x72}};
    EXPECT_TRUE(rows == secam || rows == pal) << "entries: " << rows.size();
    munmap(mapped, sizeof(SharedBlock));
    testing_support::RemoveSharedObjects(name);
}

// `cardi2c reset` again and again while programs start: a program that
// starts reads the version without the lock (the library's, through the
// block), and must never find it other than 2.
TEST(ManyPrograms, ResetsNeverShowAStartingProgramAnotherVersion) {
    testing_support::TempDir windir;
    windir.Write("busrules.ini", testing_support::SecamRulesFile());
    const std::string name = testing_support::UniqueShmName();
    setenv("CARDI2C_SHM", name.c_str(), 1);
    setenv("CARDI2C_BUS", "sim", 1);
    setenv("WINDIR", windir.Path().c_str(), 1);

    std::vector<pid_t> children;
    children.push_back(Spawn([] {
        for (int i = 0; i < 2000; ++i) {
            if (cardi2c_reset() != 0) {
                return 5;
            }
        }
        return 0;
    }));
    for (int i = 0; i < 4; ++i) {
        children.push_back(Spawn([] {
            int other = 0;
            for (int start = 0; start < 100; ++start) {
                const SharedBlock* block = TORVA_GETSHAREDPTR();
                if (block == nullptr) {
                    return 3;
                }
                for (int read = 0; read < 10000; ++read) {
                    other += std::atomic_ref<const std::int32_t>(block->Version)
                                 .load(std::memory_order_relaxed) != CARDI2C_VERSION;
                }
            }
            return other == 0 ? 0 : 6;
        }));
    }
    for (pid_t child : children) {
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    testing_support::RemoveSharedObjects(name);
}

}  // namespace

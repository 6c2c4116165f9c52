// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A program killed at every store it makes into the library's shared
// objects, in the middle of each kind of table edit, on the real library:
// the next program that takes the block's lock finds the table whole, as
// it was before the edit or as the edit left it. The stores are found by
// write-protecting the objects' pages and stepping over each store that
// faults one instruction at a time (x86-64's trap flag), so that every one
// of them is a place to be killed, none chosen by chance. (An instruction
// that stores again and again, such as memset's string store, is a place
// at its first store and at every 1024th.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/ucontext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/library_link.h"
#include "bus/library_bus_entry.h"
#include "bus/transfers.h"
#include "cardi2c_admin.h"
#include "common/shared_rules.h"
#include "rules/rules.h"
#include "support/fakes.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "ui/video_standard.h"

namespace {

#if defined(__x86_64__)

// ---- Stepping over the stores ----------------------------------------------

struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// What the signal handlers work on: each child process has its own.
struct Stepper {
    Range ranges[8];
    int count = 0;
    long stores = 0;       // places to be killed, among the stores into the ranges so far
    long killAt = 0;       // the place where the process dies; 0: none
    greg_t lastStore = 0;  // the instruction of the last store
    long again = 0;        // how often it stored in a row
};
Stepper stepper;

constexpr greg_t kTrapFlag = 0x100;

void Protect(int protection) {
    for (int i = 0; i < stepper.count; ++i) {
        mprotect(reinterpret_cast<void*>(stepper.ranges[i].begin),
                 stepper.ranges[i].end - stepper.ranges[i].begin, protection);
    }
}

// A store into a protected page: count it, die before it when its number
// has come, else let it through, one instruction, and protect again.
void OnFault(int, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    bool ours = false;
    for (int i = 0; i < stepper.count; ++i) {
        ours = ours || (stepper.ranges[i].begin <= address && address < stepper.ranges[i].end);
    }
    if (!ours) {
        signal(SIGSEGV, SIG_DFL);  // a fault of the program's own: it dies of it
        return;
    }
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const bool same = registers[REG_RIP] == stepper.lastStore;
    stepper.again = same ? stepper.again + 1 : 0;
    stepper.lastStore = registers[REG_RIP];
    if ((!same || stepper.again % 1024 == 0) && ++stepper.stores == stepper.killAt) {
        kill(getpid(), SIGKILL);
    }
    Protect(PROT_READ | PROT_WRITE);
    registers[REG_EFL] |= kTrapFlag;
}

void OnStep(int, siginfo_t*, void* context) {
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
    Protect(PROT_READ);
}

// Every mapping of the block's objects (the block and its undo record),
// from /proc/self/maps.
void FindMappings(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t path = line.find("/dev/shm/");
        if (path == std::string::npos) {
            continue;
        }
        const std::string file = line.substr(path + 8);
        if (file != name && file != name + ".undo") {
            continue;
        }
        Range& range = stepper.ranges[stepper.count++];
        std::sscanf(line.c_str(), "%lx-%lx", &range.begin, &range.end);
    }
}

// From here on, the process dies before its store number `killAt` into the
// block's objects (0: never).
void Arm(const std::string& name, long killAt) {
    FindMappings(name);
    stepper.killAt = killAt;
    struct sigaction action {};
    action.sa_flags = SA_SIGINFO;
    action.sa_sigaction = OnFault;
    sigaction(SIGSEGV, &action, nullptr);
    action.sa_sigaction = OnStep;
    sigaction(SIGTRAP, &action, nullptr);
    Protect(PROT_READ);
}

void Disarm() {
    Protect(PROT_READ | PROT_WRITE);
    stepper.count = 0;
}

// ---- Programs on the block --------------------------------------------------

// normflip, put together as main does, on the real library.
struct Switcher {
    Switcher() {
        language.SelectLanguage();
        link.LinkLibrary();
    }
    bus::LibraryBusEntry entry;
    testing_support::RecordingMessageBoxes boxes;
    common::Profiles profiles{getenv("WINDIR")};
    app::Language language{profiles, [] { return 1; }, ""};
    rules::RuleRegistry registry;
    app::LibraryLink link{entry, language, boxes, registry, ""};
    bus::Transfers transfers{entry, language, boxes};
    rules::Rules rules{link, registry, profiles};
    ui::VideoStandard standard{transfers, rules};
    testing_support::CaptionRecorder button;
};

// Runs `body` in a child process and hands back what it wrote to the pipe,
// and how it ended.
struct Outcome {
    int status = 0;
    std::string said;
};

Outcome InChild(const std::function<void(int)>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        body(pipeFds[1]);
        _exit(0);
    }
    close(pipeFds[1]);
    Outcome outcome;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        outcome.said.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    waitpid(child, &outcome.status, 0);
    return outcome;
}

void Say(int fd, const void* bytes, std::size_t size) {
    (void)!write(fd, bytes, size);
}

// The table as the next program that takes the lock sees it: the header and
// the rules in use, byte for byte.
std::string TableSeenNext() {
    const Outcome outcome = InChild([](int out) {
        if (cardi2c_lock_block() != 0) {
            _exit(3);
        }
        const SharedBlock* block = TORVA_GETSHAREDPTR();
        const int count = std::max<int>(0, std::min<int>(block->RuleCount, 64));
        Say(out, block, offsetof(SharedBlock, RuleTable) + count * sizeof(SharedRule));
        cardi2c_unlock_block();
    });
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
    return outcome.said;
}

// ---- The edits --------------------------------------------------------------

const base::RegisterSet kWatched{0x01, 0x0B, 0x19};

// Rules put into the table as a program puts them, under the lock.
void Put(const std::vector<std::string>& names) {
    if (cardi2c_lock_block() != 0) {
        _exit(3);
    }
    common::SharedRuleTable table(*TORVA_GETSHAREDPTR());
    for (const std::string& name : names) {
        const int index = table.AddSharedRule(base::String::FromBytes(name), 0x88, kWatched, 0, 0);
        table.AddSharedEntry(index, 0x01, 0x01, 0xF8, name == "NORMFLIP" ? 0x03 : 0x06);
        table.AddSharedEntry(index, 0x19, 0x19, 0x00, 0x72);
    }
    cardi2c_unlock_block();
}

struct Edit {
    const char* what;
    std::vector<std::string> table;  // the rules before the edit, in order
    bool secam;                      // the decoder's standard before it
    bool rulesFile;                  // busrules.ini holds TV and NORMFLIP
    // The edit, in a process that has opened the block; it arms the
    // stepper with `arm` where the edit begins.
    std::function<void(const std::function<void()>& arm)> run;
};

void PrintTo(const Edit& edit, std::ostream* out) {
    *out << edit.what;
}

// The version as a program that starts reads it, without the lock.
std::int32_t VersionSeenWithoutTheLock(const std::string& name) {
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    void* mapped =
        fd < 0 ? MAP_FAILED : mmap(nullptr, sizeof(SharedBlock), PROT_READ, MAP_SHARED, fd, 0);
    if (fd >= 0) {
        close(fd);
    }
    if (mapped == MAP_FAILED) {
        ADD_FAILURE() << "cannot map " << name;
        return -1;
    }
    const std::int32_t version = static_cast<const SharedBlock*>(mapped)->Version;
    munmap(mapped, sizeof(SharedBlock));
    return version;
}

const std::string kRulesFile =
    "[Rules]\r\nTV=1\r\nNORMFLIP=1\r\n"
    "[TV]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 30\r\n"
    "Reg1=30 30 00 01\r\n"
    "[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 01 0B 19\r\n"
    "Reg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\nReg3=0B 0B FC 00\r\n";

std::vector<Edit> Edits() {
    auto toggle = [](const std::function<void()>& arm) {
        Switcher program;
        arm();
        program.standard.ToggleStandard(program.button);
    };
    return {
        {"a switch to SECAM", {"NORMFLIP", "TV"}, false, false, toggle},
        {"a switch to PAL", {"NORMFLIP", "TV"}, true, false, toggle},
        {"cardi2c apply",
         {"TV", "NORMFLIP", "OTHER"},
         false,
         true,
         [](const std::function<void()>& arm) {
             TORVA_GETSHAREDPTR();
             arm();
             cardi2c_apply_rules();
         }},
        {"cardi2c reset",
         {"TV", "NORMFLIP", "OTHER"},
         true,
         true,
         [](const std::function<void()>& arm) {
             TORVA_GETSHAREDPTR();
             arm();
             cardi2c_reset();
         }},
        {"a rule removed from the middle of the table by a program of its own",
         {"A", "B", "C", "D"},
         false,
         false,
         [](const std::function<void()>& arm) {
             TORVA_GETSHAREDPTR();
             arm();
             if (cardi2c_lock_block() == 0) {
                 common::SharedRuleTable table(*TORVA_GETSHAREDPTR());
                 table.DeleteSharedRule(base::Ascii("B"));
                 const int index = table.AddSharedRule(base::Ascii("E"), 0x88, kWatched, 1, 2);
                 table.AddSharedEntry(index, 0x01, 0x01, 0xF8, 0x06);
                 cardi2c_unlock_block();
             }
         }},
    };
}

class KilledEdit : public ::testing::TestWithParam<Edit> {
  protected:
    void SetUp() override {
        setenv("CARDI2C_SHM", name.c_str(), 1);
        setenv("CARDI2C_BUS", "sim", 1);
        setenv("WINDIR", dir.Path().c_str(), 1);
        if (GetParam().rulesFile) {
            dir.Write("busrules.ini", kRulesFile);
        }
    }
    void TearDown() override { testing_support::RemoveSharedObjects(name); }

    // The block made anew, as before the edit.
    void Prepare() {
        testing_support::RemoveSharedObjects(name);
        const Edit& edit = GetParam();
        const Outcome made = InChild([&](int) {
            Put(edit.table);
            cardi2c_poke(0x01, edit.secam ? 0x06 : 0x03);
        });
        ASSERT_TRUE(WIFEXITED(made.status) && WEXITSTATUS(made.status) == 0);
    }

    // The edit, killed before its store `killAt` (0: never); how many
    // stores it made, and whether it was killed.
    Outcome RunKilledAt(long killAt) {
        return InChild([&](int out) {
            GetParam().run([&] { Arm(name, killAt); });
            Disarm();
            Say(out, &stepper.stores, sizeof stepper.stores);
        });
    }

    testing_support::TempDir dir;
    std::string name = testing_support::UniqueShmName();
};

TEST_P(KilledEdit, LeavesTheTableAsBeforeOrAsAfter) {
    Prepare();
    const std::string before = TableSeenNext();
    const Outcome whole = RunKilledAt(0);
    ASSERT_TRUE(WIFEXITED(whole.status)) << "the edit itself failed: " << whole.status;
    ASSERT_EQ(whole.said.size(), sizeof(long));
    long stores = 0;
    std::memcpy(&stores, whole.said.data(), sizeof stores);
    const std::string after = TableSeenNext();
    ASSERT_NE(before, after) << "the edit changed nothing";
    ASSERT_GT(stores, 0);

    int asBefore = 0;
    int asAfter = 0;
    for (long killAt = 1; killAt <= stores; ++killAt) {
        Prepare();
        const Outcome killed = RunKilledAt(killAt);
        ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
            << "not killed before store " << killAt << " of " << stores;
        // A program that starts now, before anyone takes the lock, reads
        // the version: the edit never made it another.
        ASSERT_EQ(VersionSeenWithoutTheLock(name), CARDI2C_VERSION)
            << GetParam().what << ": killed before store " << killAt;
        const std::string seen = TableSeenNext();
        asBefore += seen == before;
        asAfter += seen == after;
        ASSERT_TRUE(seen == before || seen == after)
            << GetParam().what << ": killed before store " << killAt << " of " << stores
            << ", the next program found a table that is neither as before nor as after";
    }
    std::printf(
        "%s: killed at each of %ld stores; the next program found the table as before "
        "%d times, as after %d times\n",
        GetParam().what, stores, asBefore, asAfter);
    RecordProperty("stores", static_cast<int>(stores));
}

INSTANTIATE_TEST_SUITE_P(EveryEdit, KilledEdit, ::testing::ValuesIn(Edits()),
                         [](const ::testing::TestParamInfo<Edit>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 }
                             }
                             return name;
                         });

#else

TEST(KilledEdit, NeedsX86) {
    GTEST_SKIP() << "the stores are stepped over with x86-64's trap flag";
}

#endif

}  // namespace

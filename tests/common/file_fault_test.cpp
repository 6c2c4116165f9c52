// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The rules file's writer with a fault at every system call that changes
// the disk: killed before each, or the directory's sync failing. This
// program is linked with those calls wrapped (--wrap), so that each one is
// counted and the fault comes at the call chosen, not by chance.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/locked_file.h"
#include "common/profile_file.h"
#include "common/rules_file.h"
#include "common/standard_switch.h"
#include "support/captured_stderr.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

// What the wrapped calls do: nothing but count, unless a fault is armed.
struct Faults {
    long calls = 0;
    long killAt = 0;      // the call before which the process dies; 0: none
    long failSyncAt = 0;  // the fsync (counted apart) that fails with EIO; 0: none
    long syncs = 0;
    long failWriteAt = 0;  // the write (counted apart) that fails with writeError; 0: none
    int writeError = 0;
    long writes = 0;
    std::size_t writeAtMost = 0;  // every write takes no more bytes than this; 0: all
    long failRenameAt = 0;        // the rename (counted apart) that fails with EIO; 0: none
    long renames = 0;
    // Before the next read, these bytes are added to the end of this file:
    // it grows while it is read.
    std::string growPath, growBy;
    int interruptReads = 0;  // the next reads that a signal interrupts (EINTR)
    long reads = 0;
    // Past this many reads each fails with EIO (0: no bound), so that a
    // reader that loops is stopped by a failure instead of hanging.
    long readsAtMost = 0;
    long failFlockAt = 0;     // the flock (counted apart) that fails with ENOLCK; 0: none
    int interruptFlocks = 0;  // the next flocks that a signal interrupts (EINTR)
    long flocks = 0;
};
Faults faults;

void Step() {
    if (++faults.calls == faults.killAt) {
        kill(getpid(), SIGKILL);
    }
}

}  // namespace

extern "C" {
ssize_t __real_write(int fd, const void* bytes, size_t count);
int __real_ftruncate(int fd, off_t length);
int __real_ftruncate64(int fd, off_t length);
int __real_fsync(int fd);
int __real_renameat(int from, const char* oldName, int to, const char* newName);
int __real_unlinkat(int directory, const char* name, int flags);
ssize_t __real_read(int fd, void* bytes, size_t count);
int __real_flock(int fd, int operation);

int __wrap_flock(int fd, int operation) {
    if (faults.interruptFlocks > 0) {
        --faults.interruptFlocks;
        errno = EINTR;
        return -1;
    }
    if (++faults.flocks == faults.failFlockAt) {
        errno = ENOLCK;
        return -1;
    }
    return __real_flock(fd, operation);
}

ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
    Step();
    if (++faults.writes == faults.failWriteAt) {
        errno = faults.writeError;
        return -1;
    }
    if (faults.writeAtMost != 0 && count > faults.writeAtMost) {
        count = faults.writeAtMost;  // a short write, as a pipe or a full disk gives one
    }
    return __real_write(fd, bytes, count);
}
int __wrap_ftruncate(int fd, off_t length) {
    Step();
    return __real_ftruncate(fd, length);
}
// What a call of ftruncate is with large-file support (off_t is 64 bits then).
int __wrap_ftruncate64(int fd, off_t length) {
    Step();
    return __real_ftruncate64(fd, length);
}
int __wrap_fsync(int fd) {
    Step();
    if (++faults.syncs == faults.failSyncAt) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}
int __wrap_renameat(int from, const char* oldName, int to, const char* newName) {
    Step();
    if (++faults.renames == faults.failRenameAt) {
        errno = EIO;
        return -1;
    }
    return __real_renameat(from, oldName, to, newName);
}
ssize_t __wrap_read(int fd, void* bytes, size_t count) {
    if (!faults.growBy.empty()) {
        const int grown = open(faults.growPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        (void)!__real_write(grown, faults.growBy.data(), faults.growBy.size());
        close(grown);
        faults.growBy.clear();
    }
    if (++faults.reads > faults.readsAtMost && faults.readsAtMost != 0) {
        errno = EIO;
        return -1;
    }
    if (faults.interruptReads > 0) {
        --faults.interruptReads;
        errno = EINTR;
        return -1;
    }
    return __real_read(fd, bytes, count);
}
int __wrap_unlinkat(int directory, const char* name, int flags) {
    Step();
    return __real_unlinkat(directory, name, flags);
}
}

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// A rules file with a long line, rewritten shorter.
const std::string kOld =
    "[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchRegs=" + std::string(400, 'x') +
    "\r\nReg1=01 01 F8 06\r\n";
const std::string kNew = "[Rules]\r\nNORMFLIP=\r\n";

// What a writer said on stderr while `body` ran.
template <typename Body>
std::string Said(Body&& body) {
    return testing_support::StderrOf(std::forward<Body>(body));
}

// Runs one replacement of the file in a child, killed before its system
// call `killAt` (0: never); how many calls the replacement made, or -1 when
// it was killed.
long ReplaceKilledAt(const std::filesystem::path& file, long killAt) {
    int counted[2];
    if (pipe(counted) != 0) {
        return -2;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(counted[0]);
        const common::LockedFile locked(file);
        faults = Faults{};
        faults.killAt = killAt;
        const bool replaced = locked.Replace(kNew);
        const long calls = replaced ? faults.calls : -3;
        faults = Faults{};
        (void)!write(counted[1], &calls, sizeof calls);
        _exit(0);
    }
    close(counted[1]);
    long calls = -1;
    if (read(counted[0], &calls, sizeof calls) != sizeof calls) {
        calls = -1;
    }
    close(counted[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return calls;
}

struct Shape {
    const char* what;
    bool hardLinked;  // another name: the file is rewritten in place
};

class KilledWriter : public ::testing::TestWithParam<Shape> {
  protected:
    std::filesystem::path File() const { return dir.Path() / "busrules.ini"; }
    void Prepare() {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        dir.Write("busrules.ini", kOld);
        if (GetParam().hardLinked) {
            std::filesystem::create_hard_link(File(), dir.Path() / "other-name.ini");
        }
    }
    TempDir dir;
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.what;
}

// Killed before each call that changes the disk: the file is whole as
// before or as after for every reader once the next writer has taken the
// lock, and what a killed rewrite in place left torn (the new text with the
// old one's tail) the next writer finishes from the copy beside it.
TEST_P(KilledWriter, LeavesAWholeFileForTheNextWriter) {
    Prepare();
    const long calls = ReplaceKilledAt(File(), 0);
    ASSERT_GT(calls, 0);
    ASSERT_EQ(ReadFile(File()), kNew);
    int finished = 0;
    for (long killAt = 1; killAt <= calls; ++killAt) {
        Prepare();
        ASSERT_EQ(ReplaceKilledAt(File(), killAt), -1) << "not killed at call " << killAt;
        const std::string left = ReadFile(File());
        const std::string said = Said([&] { const common::LockedFile next(File()); });
        const std::string seen = ReadFile(File());
        EXPECT_TRUE(seen == kOld || seen == kNew)
            << GetParam().what << ", killed before call " << killAt << " of " << calls
            << ": the next writer found " << seen.size() << " bytes";
        if (left != kOld && left != kNew) {
            ++finished;
            EXPECT_EQ(seen, kNew) << "killed before call " << killAt;
            EXPECT_NE(said.find("finished the rewrite"), std::string::npos) << said;
        }
        if (GetParam().hardLinked) {
            EXPECT_EQ(ReadFile(dir.Path() / "other-name.ini"), seen) << "killed at " << killAt;
        }
        // Nothing of the killed writer stays behind once the next one wrote.
        ASSERT_TRUE(common::LockedFile(File()).Replace(kOld));
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "busrules.ini" || name == "busrules.ini.lock" ||
                        name == "other-name.ini")
                << name << " left, killed before call " << killAt;
        }
    }
    std::printf("%s: killed before each of %ld calls; %d rewrites left torn were finished\n",
                GetParam().what, calls, finished);
    if (GetParam().hardLinked) {
        EXPECT_GT(finished, 0) << "no kill left the file torn: the test missed its case";
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, KilledWriter,
                         ::testing::Values(Shape{"replaced by a rename", false},
                                           Shape{"rewritten in place", true}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return info.param.hardLinked ? "InPlace" : "ByRename";
                         });

// The new file is in place when the directory's sync fails: the write is
// no failure, and stderr says what is true.
TEST(FailedSync, OfTheDirectoryAfterTheRenameIsToldAsNotYetOnDisk) {
    TempDir dir;
    const common::Profiles profiles(dir.Path());
    dir.Write("busrules.ini", kOld);
    // The file's sync, then the directory's.
    faults = Faults{};
    faults.failSyncAt = 2;
    const std::string said = Said([&] {
        EXPECT_NO_THROW(
            common::ProfileFile(profiles, "busrules.ini")
                .WriteString(base::Ascii("Rules"), base::Ascii("NORMFLIP"), base::String()));
    });
    EXPECT_EQ(faults.syncs, 2);
    faults = Faults{};
    EXPECT_EQ(ReadFile(dir.Path() / "busrules.ini"),
              "[Rules]\r\nNORMFLIP=\r\n[NORMFLIP]\r\nWatchRegs=" + std::string(400, 'x') +
                  "\r\nReg1=01 01 F8 06\r\n");
    EXPECT_NE(said.find("is written, but not yet known to be on disk (Input/output error"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// A replacement whose writes the disk takes a few bytes at a time, and one
// of which fails (the disk is full) or is interrupted by a signal.
long ReplaceWithWriteFault(const std::filesystem::path& file, long failWriteAt, int error,
                           bool& replaced) {
    const common::LockedFile locked(file);
    faults = Faults{};
    faults.writeAtMost = 7;
    faults.failWriteAt = failWriteAt;
    faults.writeError = error;
    replaced = locked.Replace(kNew);
    const long writes = faults.writes;
    faults = Faults{};
    return writes;
}

class WriteFault : public KilledWriter {
  protected:
    // Nothing but the file, its lock file and its other name stands in the directory.
    void ExpectNothingLeftBeside(const char* what, long at) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "busrules.ini" || name == "busrules.ini.lock" ||
                        name == "other-name.ini")
                << name << " left, " << what << " at write " << at;
        }
    }
};

// A write that fails, wherever it comes, fails the replacement and leaves
// the file as it was under every name: a rewrite in place that had begun
// is undone.
TEST_P(WriteFault, ThatFailsLeavesTheFileAsItWas) {
    Prepare();
    bool replaced = false;
    const long writes = ReplaceWithWriteFault(File(), 0, 0, replaced);
    ASSERT_TRUE(replaced);
    ASSERT_EQ(ReadFile(File()), kNew);
    ASSERT_GE(writes, 3) << "the short writes did not come";
    for (long at = 1; at <= writes; ++at) {
        Prepare();
        ReplaceWithWriteFault(File(), at, ENOSPC, replaced);
        EXPECT_FALSE(replaced) << GetParam().what << ", write " << at << " of " << writes;
        EXPECT_EQ(ReadFile(File()), kOld) << GetParam().what << ", write " << at;
        if (GetParam().hardLinked) {
            EXPECT_EQ(ReadFile(dir.Path() / "other-name.ini"), kOld) << "write " << at;
        }
        ExpectNothingLeftBeside("failed", at);
    }
}

// A write that a signal interrupts before it wrote anything (EINTR) is
// made again: the replacement goes through whole.
TEST_P(WriteFault, ThatIsInterruptedIsMadeAgain) {
    Prepare();
    bool replaced = false;
    const long writes = ReplaceWithWriteFault(File(), 0, 0, replaced);
    for (long at = 1; at <= writes; ++at) {
        Prepare();
        ReplaceWithWriteFault(File(), at, EINTR, replaced);
        EXPECT_TRUE(replaced) << GetParam().what << ", write " << at << " of " << writes;
        EXPECT_EQ(ReadFile(File()), kNew) << GetParam().what << ", write " << at;
        if (GetParam().hardLinked) {
            EXPECT_EQ(ReadFile(dir.Path() / "other-name.ini"), kNew) << "write " << at;
        }
        ExpectNothingLeftBeside("interrupted", at);
    }
}

// A rename that fails (the journal's, or the new file's over the old)
// fails the replacement and leaves the file as it was, with nothing beside.
TEST_P(WriteFault, ThatIsARenameThatFailsLeavesTheFileAsItWas) {
    Prepare();
    const common::LockedFile locked(File());
    faults = Faults{};
    faults.failRenameAt = 1;
    const bool replaced = locked.Replace(kNew);
    const long renames = faults.renames;
    faults = Faults{};
    EXPECT_EQ(renames, 1);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(ReadFile(File()), kOld);
    if (GetParam().hardLinked) {
        EXPECT_EQ(ReadFile(dir.Path() / "other-name.ini"), kOld);
    }
    ExpectNothingLeftBeside("a failed rename", 1);
}

INSTANTIATE_TEST_SUITE_P(BothWays, WriteFault,
                         ::testing::Values(Shape{"replaced by a rename", false},
                                           Shape{"rewritten in place", true}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return info.param.hardLinked ? "InPlace" : "ByRename";
                         });

}  // namespace

namespace {

// A file that grows between the look at its size and its read (another
// program appends to it) is read whole, to its new end.
TEST(GrowingFile, IsReadToItsEnd) {
    TempDir dir;
    const std::string before = "[Rules]\r\nA=1\r\n";
    const std::string added = "B=" + std::string(5000, 'x') + "\r\n";
    const std::filesystem::path file = dir.Write("busrules.ini", before);
    faults = Faults{};
    faults.growPath = file.string();
    faults.growBy = added;  // after its size was taken, before its first read
    const std::optional<std::string> read = common::ReadFileBytes(file);
    faults = Faults{};
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), before.size() + added.size());
    EXPECT_EQ(*read, before + added);
}

// A read that a signal interrupts is made again: the file is read whole,
// not given up (nor read for ever).
TEST(InterruptedRead, IsMadeAgain) {
    TempDir dir;
    const std::string text = "[Rules]\r\nNORMFLIP=1\r\n";
    const std::filesystem::path file = dir.Write("busrules.ini", text);
    faults = Faults{};
    faults.interruptReads = 2;
    faults.readsAtMost = 1000;  // more than the text takes
    const std::optional<std::string> read = common::ReadFileBytes(file);
    const long reads = faults.reads;
    faults = Faults{};
    ASSERT_TRUE(read) << reads << " reads";
    EXPECT_EQ(*read, text);
    EXPECT_LE(reads, 4);  // two interrupted, then the text
}

}  // namespace

namespace {

// ---- "SECAM on startup", killed ---------------------------------------------

// Who sets or clears the rule: the tool (cardi2c startup secam / off) or the
// window's check box, on the files of `dir`.
using StartupWriter = std::function<void(const std::filesystem::path& dir, bool on)>;

void ToolStartup(const std::filesystem::path& dir, bool on) {
    common::SetStartupSecamRule(common::Profiles(dir), on);
}

void CheckBoxStartup(const std::filesystem::path& dir, bool on) {
    testing_support::Program<testing_support::FakeBusEntry> program;
    const common::Profiles profiles(dir);
    rules::Rules rules{program.link, program.registry, profiles};
    ui::VideoStandard(program.transfers, rules).SetStartupSecam(on);
}

// Runs `writer` in a child, killed before its system call `killAt` (0:
// never); how many calls it made, or -1 when it was killed.
long StartupKilledAt(const StartupWriter& writer, const std::filesystem::path& dir, bool on,
                     long killAt) {
    int counted[2];
    if (pipe(counted) != 0) {
        return -2;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(counted[0]);
        faults = Faults{};
        faults.killAt = killAt;
        long calls = 0;
        try {
            writer(dir, on);
            calls = faults.calls;
        } catch (const common::ProfileWriteError&) {
            calls = -3;
        }
        faults = Faults{};
        (void)!write(counted[1], &calls, sizeof calls);
        _exit(0);
    }
    close(counted[1]);
    long calls = -1;
    if (read(counted[0], &calls, sizeof calls) != sizeof calls) {
        calls = -1;
    }
    close(counted[0]);
    waitpid(child, nullptr, 0);
    return calls;
}

// What `cardi2c apply` would load of the rule: its entries, when [Rules]
// marks it present; nullopt when it is not marked.
std::optional<std::vector<RuleEntry>> LoadedStartupRule(const std::string& bytes) {
    const common::ProfileText text = common::ProfileText::Parse(bytes);
    const std::vector<std::string> present = common::rules_file::PresentRules(text);
    if (std::find(present.begin(), present.end(), "NORMFLIP") == present.end()) {
        return std::nullopt;
    }
    const common::ProfileText::Section* section = text.Find("NORMFLIP");
    std::string why;
    const auto rule =
        section != nullptr ? common::rules_file::ReadRule(*section, why) : std::nullopt;
    return rule ? rule->Entries : std::vector<RuleEntry>{};
}

bool IsWholeSecamRule(const std::vector<RuleEntry>& entries) {
    if (entries.size() != common::SecamEntries.size()) {
        return false;
    }
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const common::EntryWords& e = common::SecamEntries[n];
        if (entries[n].RegA != e.RegA || entries[n].RegB != e.RegB ||
            entries[n].AndMask != e.AndMask || entries[n].OrValue != e.OrValue) {
            return false;
        }
    }
    return true;
}

struct KilledStartup {
    const char* what;
    const char* before;  // the file's bytes; nullptr: no file
    bool on;
    bool hardLinked = false;  // another name: the file is rewritten in place
};

void PrintTo(const KilledStartup& startup, std::ostream* out) {
    *out << startup.what;
}

const KilledStartup kKilledStartups[] = {
    {"set, no file yet", nullptr, true},
    {"set, beside other rules",
     "; the card's rules\r\n[Rules]\r\nOTHER=1\r\nNORMFLIP=\r\n[OTHER]\r\nWatchPort=90\r\n", true},
    {"set again, the rule moving behind another",
     "[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\n"
     "WatchRegs= 01 0B 19\r\nReg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\nReg3=0B 0B FC 00\r\n"
     "[OTHER]\r\nWatchPort=90\r\n",
     true},
    {"cleared",
     "[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\n"
     "WatchRegs= 01 0B 19\r\nReg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\nReg3=0B 0B FC 00\r\n",
     false},
    {"cleared, the file having another name",
     "[Rules]\r\nOTHER=1\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\n"
     "WatchValue=00\r\nWatchRegs= 01 0B 19\r\nReg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\n"
     "Reg3=0B 0B FC 00\r\n[OTHER]\r\nWatchPort=90\r\n",
     false, true},
};

class StartupKilled : public ::testing::TestWithParam<KilledStartup> {
  protected:
    void Prepare() {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        if (GetParam().before != nullptr) {
            dir.Write("busrules.ini", GetParam().before);
        }
        if (GetParam().hardLinked) {
            std::filesystem::create_hard_link(dir.Path() / "busrules.ini",
                                              dir.Path() / "other-name.ini");
        }
    }
    // Killed before each of its calls that change the disk, the writer
    // leaves the file as before or as after, never between; and a file
    // that reads as set holds the whole rule.
    void KillAtEveryCall(const StartupWriter& writer, const char* who) {
        const std::filesystem::path file = dir.Path() / "busrules.ini";
        const std::string before = GetParam().before != nullptr ? GetParam().before : "";
        Prepare();
        const long calls = StartupKilledAt(writer, dir.Path(), GetParam().on, 0);
        ASSERT_GT(calls, 0) << who;
        const std::string after = ReadFile(file);
        ASSERT_NE(after, before) << who;
        ASSERT_EQ(LoadedStartupRule(after).has_value(), GetParam().on) << who;
        int left[2] = {0, 0};  // kills that left the file as before, as after
        for (long killAt = 1; killAt <= calls; ++killAt) {
            Prepare();
            ASSERT_EQ(StartupKilledAt(writer, dir.Path(), GetParam().on, killAt), -1)
                << who << ": not killed at call " << killAt;
            const common::LockedFile next(file);  // as the next writer finds it
            const std::string seen = next.Read().value_or("unreadable");
            EXPECT_TRUE(seen == before || seen == after)
                << who << ", " << GetParam().what << ", killed before call " << killAt << " of "
                << calls << ": " << seen;
            ++left[seen == after ? 1 : 0];
            if (const auto loaded = LoadedStartupRule(seen)) {
                EXPECT_TRUE(IsWholeSecamRule(*loaded))
                    << who << ": reads as set with " << loaded->size() << " entries, killed at "
                    << killAt;
            }
        }
        std::printf(
            "%s, %s: killed before each of %ld calls: %d left the file as before, %d "
            "as after\n",
            who, GetParam().what, calls, left[0], left[1]);
    }
    TempDir dir;
};

TEST_P(StartupKilled, TheToolLeavesTheFileAsBeforeOrAsAfter) {
    KillAtEveryCall(ToolStartup, "cardi2c startup");
}

TEST_P(StartupKilled, TheCheckBoxLeavesTheFileAsBeforeOrAsAfter) {
    KillAtEveryCall(CheckBoxStartup, "the check box");
}

std::string StartupCaseName(const ::testing::TestParamInfo<KilledStartup>& info) {
    static const char* const names[] = {"SetNoFile", "SetBesideOthers", "SetAgainMoving", "Cleared",
                                        "ClearedHardLinked"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Startup, StartupKilled, ::testing::ValuesIn(kKilledStartups),
                         StartupCaseName);

}  // namespace

namespace {

// ---- Locks that cannot be taken ---------------------------------------------

// A lock that the system refuses (ENOLCK), the one beside the name or the
// file's own, is no lock: the writer says so and writes nothing; one that a
// signal interrupts is asked for again.
TEST(FailedLock, WritesNothingAndSaysWhy) {
    TempDir dir;
    const std::filesystem::path file = dir.Write("busrules.ini", kOld);
    for (const long at : {1L, 2L}) {  // the lock file's, then the file's own
        faults = Faults{};
        faults.failFlockAt = at;
        bool locked = true;
        bool replaced = true;
        const std::string said = Said([&] {
            const common::LockedFile writer(file);
            locked = writer.Locked();
            replaced = locked && writer.Replace(kNew);
        });
        const long flocks = faults.flocks;
        faults = Faults{};
        EXPECT_FALSE(locked) << "flock " << at << " of " << flocks;
        EXPECT_FALSE(replaced) << "flock " << at;
        EXPECT_EQ(ReadFile(file), kOld) << "flock " << at;
        EXPECT_NE(said.find("cannot lock " + file.string() + (at == 1 ? ".lock: " : ": ") +
                            std::strerror(ENOLCK)),
                  std::string::npos)
            << "flock " << at << ": " << said;
        // Through the profile file, the write fails as the platform's error.
        faults.failFlockAt = at;
        (void)Said([&] {
            EXPECT_THROW(common::ProfileFile(common::Profiles(dir.Path()), "busrules.ini")
                             .WriteString(base::Ascii("Rules"), base::Ascii("A"), base::Ascii("1")),
                         common::ProfileWriteError)
                << "flock " << at;
        });
        faults = Faults{};
        EXPECT_EQ(ReadFile(file), kOld) << "flock " << at;
    }
    faults = Faults{};
    faults.interruptFlocks = 3;
    {
        const common::LockedFile writer(file);
        EXPECT_TRUE(writer.Locked());
        EXPECT_TRUE(writer.Replace(kNew));
    }
    EXPECT_EQ(faults.interruptFlocks, 0);
    faults = Faults{};
    EXPECT_EQ(ReadFile(file), kNew);
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include <sys/types.h>

#include "common/locked_file.h"
#include "common/profile_file.h"
#include "common/standard_switch.h"
#include "support/captured_stderr.h"
#include "support/temp_dir.h"

namespace {

using base::Ascii;
using base::String;
using common::ProfileFile;
using common::Profiles;
using common::ProfileWriteError;
using testing_support::ReadFile;
using testing_support::TempDir;

const std::filesystem::path kFixtures =
    std::filesystem::path(NORMFLIP_TEST_SOURCE_DIR) / "common" / "fixtures";

// Each test gets a directory of its own, edits the rules file through a ProfileFile and compares
// the raw bytes on disk, so a change to a blank, a line ending or a neighbouring section shows up
// even where a parsed read would hide it. Tests that need a limit, a kill or another user do that
// part in a forked child, which leaves through _exit or a signal, and the parent then checks what
// is on disk.
class ProfileWrite : public ::testing::Test {
  protected:
    // This is the exact lower-case spelling. A test that keeps the file under another spelling has
    // to build its own path.
    std::filesystem::path File() const { return dir.Path() / "busrules.ini"; }
    std::string Contents() const { return ReadFile(File()); }
    // Every call makes a new ProfileFile, so a read after a write does not lean on anything held
    // in the object that wrote.
    ProfileFile Open() const { return ProfileFile(profiles, "busrules.ini"); }

    TempDir dir;
    // Members are initialised in the order of declaration, and this one takes its path from dir,
    // so it has to stay below it.
    Profiles profiles{dir.Path()};
};

// One edit of each kind on files of every shape: golden files beside the test.
TEST_F(ProfileWrite, EditsKeepEveryOtherByteOfTheFile) {
    for (const char* name : {"crlf", "lf", "bom", "duplicate", "nofinalnewline", "mixedcase",
                             "missing", "headingcomment", "eofmark", "mixedendings", "quoted"}) {
        // All names share one directory. Without this a case with no .ini would start from the
        // result of the case before, and copy_file, called without an overwrite option, would
        // throw because its target exists.
        std::filesystem::remove(File());
        const std::filesystem::path input = kFixtures / (std::string(name) + ".ini");
        if (std::filesystem::exists(input)) {
            std::filesystem::copy_file(input, File());
        }
        // One object makes all three edits and the reads below, so each step has to see what the
        // earlier ones left.
        ProfileFile file = Open();
        file.WriteString(Ascii("Rules"), Ascii("NORMFLIP"), Ascii("1"));
        file.WriteString(Ascii("NORMFLIP"), Ascii("WatchRegs"), Ascii(" 01 0B 19"));
        file.EraseSection(Ascii("Old"));
        EXPECT_EQ(Contents(), ReadFile(kFixtures / (std::string(name) + ".expected"))) << name;
        // And what was written reads back.
        EXPECT_EQ(file.ReadString(Ascii("rules"), Ascii("normflip"), Ascii("?")).Bytes(), "1")
            << name;
        // The value was written with a blank in front, and the golden file is compared with that
        // blank in place or not; the read drops it in either case, so " 01 0B 19" comes back as
        // "01 0B 19".
        EXPECT_EQ(file.ReadString(Ascii("NORMFLIP"), Ascii("WatchRegs"), Ascii("?")).Bytes(),
                  "01 0B 19")
            << name;
    }
}

TEST_F(ProfileWrite, AKeyAddedBehindALastLineThatEndsInACarriageReturnGetsALineOfItsOwn) {
    // The last line ends in a carriage return without a line feed, so it counts as a line without
    // an ending. The writer adds a whole "\r\n" behind it, which gives "A=1\r\r\n", and only then
    // the new key.
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r");
    Open().WriteString(Ascii("Rules"), Ascii("B"), Ascii("2"));
    EXPECT_EQ(Contents(), "[Rules]\r\nA=1\r\r\nB=2\r\n");
    // The extra carriage return is a blank at the end of the value and is dropped on reading, so A
    // is still "1".
    EXPECT_EQ(Open().ReadString(Ascii("Rules"), Ascii("A"), Ascii("?")).Bytes(), "1");
    EXPECT_EQ(Open().ReadString(Ascii("Rules"), Ascii("B"), Ascii("?")).Bytes(), "2");
}

// The writer finds a section's header where the reader does, and nowhere
// else: a '[' inside a line, behind a comment mark or past what reading
// looks at starts no section; blanks and case around the name do not matter.
TEST_F(ProfileWrite, AWriteFindsTheHeaderThatAReadFinds) {
    // With this many blanks ahead of it, a header lies beyond the part of a line that reading
    // looks at, so it is no header for the reader or the writer.
    const std::string farOut(4096, ' ');
    // Where the text before holds no header that counts, a new [Target] is added at the end. In
    // the row with [Next] behind the long blanks, that header does not count, so A=1 below it
    // still belongs to [Target] and is changed to A=2 in place.
    const struct {
        std::string before, after;
    } cases[] = {
        {"[Other]\r\nv=[Target]\r\n", "[Other]\r\nv=[Target]\r\n[Target]\r\nA=2\r\n"},
        {"[Other]\r\n;[Target]\r\nA=1\r\n", "[Other]\r\n;[Target]\r\nA=1\r\n[Target]\r\nA=2\r\n"},
        {"[Other]\r\nx [Target]\r\n", "[Other]\r\nx [Target]\r\n[Target]\r\nA=2\r\n"},
        {farOut + "[Target]\r\nA=1\r\n", farOut + "[Target]\r\nA=1\r\n[Target]\r\nA=2\r\n"},
        {"[Target]\r\n" + farOut + "[Next]\r\nA=1\r\n",
         "[Target]\r\n" + farOut + "[Next]\r\nA=2\r\n"},
        {" \t[ tarGET ]\r\nA=1\r\n", " \t[ tarGET ]\r\nA=2\r\n"},
        {"\xEF\xBB\xBF[Target]\r\nA=1\r\n", "\xEF\xBB\xBF[Target]\r\nA=2\r\n"},
        {"[Tarot]\r\nA=1\r\n[TargetX]\r\nA=1\r\n[Target]\r\nA=1\r\n[Next]\r\nA=1\r\n",
         "[Tarot]\r\nA=1\r\n[TargetX]\r\nA=1\r\n[Target]\r\nA=2\r\n[Next]\r\nA=1\r\n"},
        {"[Target]\r\nB=1\r\n  [Next]\r\nA=1\r\n", "[Target]\r\nB=1\r\nA=2\r\n  [Next]\r\nA=1\r\n"},
    };
    for (const auto& c : cases) {
        dir.Write("busrules.ini", c.before);
        Open().WriteString(Ascii("Target"), Ascii("A"), Ascii("2"));
        EXPECT_EQ(Contents(), c.after) << c.before.substr(0, 60);
        // This ties the two sides together: had the writer picked a header that the reader passes
        // over, the value would not be found and "?" would come back.
        EXPECT_EQ(Open().ReadString(Ascii("Target"), Ascii("A"), Ascii("?")).Bytes(), "2")
            << c.before.substr(0, 60);
    }
}

TEST_F(ProfileWrite, ErasingASectionRemovesItsHeaderAndAllItsLines) {
    // The section in the middle has a comment and a blank line between its keys. Neither stands
    // directly above the next header, so both go with the section.
    dir.Write("busrules.ini",
              "[A]\r\na=1\r\n[NORMFLIP]\r\nWatchPort=88\r\n;note\r\n\r\nReg1=x\r\n[B]\r\nb=2\r\n");
    Open().EraseSection(Ascii("normflip"));
    EXPECT_EQ(Contents(), "[A]\r\na=1\r\n[B]\r\nb=2\r\n");
    // B is now the last section, so the erasure runs to the end of the file.
    Open().EraseSection(Ascii("B"));
    EXPECT_EQ(Contents(), "[A]\r\na=1\r\n");
    // Erasing a section that is not there is no error: nothing is thrown and the bytes stay as
    // they are.
    Open().EraseSection(Ascii("missing"));
    EXPECT_EQ(Contents(), "[A]\r\na=1\r\n");
}

// Where an edit lands among the comments and blank lines around sections:
// those directly above a header are the next section's; everything behind
// the last section, to the end of the file, is the last section's own.
TEST(ProfileEdits, KeepTheCommentsOfEachSectionWithIt) {
    // These cases call the functions that turn one text into another, with no file involved. The
    // rule has an effect that is easy to miss: in "[A]\n; note\n[B]\n" the note stands directly
    // above [B], so erasing A leaves the note, although it is the only line below A's header.
    const struct {
        const char* name;
        const char* before;
        const char* section;
        const char* key;  // nullptr: the section is erased
        const char* after;
    } cases[] = {
        {"the last section's trailing comment is erased with it", "[A]\na=1\n[B]\nb=1\n; end\n",
         "B", nullptr, "[A]\na=1\n"},
        {"the last section's trailing blank lines too", "[A]\na=1\n[B]\nb=1\n\n\n", "B", nullptr,
         "[A]\na=1\n"},
        {"a key added to the last section goes behind its trailing comment",
         "[A]\na=1\n[B]\nb=1\n; end\n", "B", "c", "[A]\na=1\n[B]\nb=1\n; end\nc=2\n"},
        {"the comment above a header, and the blank line above it, stay with its section",
         "[A]\na=1\n\n; about B\n[B]\n", "A", nullptr, "\n; about B\n[B]\n"},
        {"a key goes above the next section's comment", "[A]\na=1\n\n; about B\n[B]\n", "A", "c",
         "[A]\na=1\nc=2\n\n; about B\n[B]\n"},
        {"a comment after the keys, not above a header, is the section's",
         "[A]\na=1\n; of A\nz=0\n[B]\n", "A", nullptr, "[B]\n"},
        {"a section of comments only", "[A]\n; note\n[B]\nb=1\n", "A", nullptr,
         "; note\n[B]\nb=1\n"},
        {"a key added to a section of its header alone", "[A]\n[B]\nb=1\n", "A", "c",
         "[A]\nc=2\n[B]\nb=1\n"},
        {"an empty section name", "[]\na=1\n", "", "b", "[]\na=1\nb=2\n"},
        {"a key added behind a last line without an ending", "[A]\na=1", "A", "c",
         "[A]\na=1\nc=2\n"},
        {"a section added behind a last line without an ending", "[A]\na=1", "B", "c",
         "[A]\na=1\n[B]\nc=2\n"},
        {"a key added in a file of CRLF lines", "[A]\r\na=1\r\n[B]\r\n", "A", "c",
         "[A]\r\na=1\r\nc=2\r\n[B]\r\n"},
        {"a key takes the ending of the line it follows", "[A]\na=1\r\n[B]\n", "A", "c",
         "[A]\na=1\r\nc=2\r\n[B]\n"},
    };
    for (const auto& c : cases) {
        // A null key selects erasure. Otherwise the value is "2" in each case, which is why it is
        // not in the table.
        const std::string after = c.key != nullptr
                                      ? common::ProfileWithValue(c.before, c.section, c.key, "2")
                                      : common::ProfileWithoutSection(c.before, c.section);
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST_F(ProfileWrite, NamesAreCutTo127Characters) {
    // At 130 characters, the name is three over the limit, and the tail "XYZ" must not reach the
    // file.
    const String longName = String::FromBytes(std::string(127, 'r') + "XYZ");
    Open().WriteString(longName, longName, Ascii("1"));
    const std::string cut(127, 'r');
    EXPECT_EQ(Contents(), "[" + cut + "]\r\n" + cut + "=1\r\n");
    // The name of exactly 127 characters has to find the section and key that the longer name
    // made. If only the writing were cut and not the lookup, a second section or key would appear.
    Open().WriteString(String::FromBytes(cut), String::FromBytes(cut), Ascii("2"));
    EXPECT_EQ(Contents(), "[" + cut + "]\r\n" + cut + "=2\r\n");
}

TEST_F(ProfileWrite, TextsThatWouldBreakTheFileAreRefusedAndChangeNothing) {
    const std::string before = "[Rules]\r\nA=1\r\n";
    dir.Write("busrules.ini", before);
    // Each row holds a text that would read back as something else. A line break or a NUL would
    // split or end the line, and "1\r\n[X]" would even open a section. A ']' would close the
    // header early, and '=' would end the key early. A key that begins with '[' or ';' would read
    // as a header or a comment, also behind blanks, since the reader skips those.
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"Ru\rles", "A", "1"},
        {"Rules", "A\n", "1"},
        {"Rules", "A", "1\r\n[X]"},
        {std::string("R\0", 2), "A", "1"},
        {"Rules", "A", std::string("\0", 1)},
        {"Ru]les", "A", "1"},
        {"Rules", "A=B", "1"},
        {"Rules", "[A", "1"},
        {"Rules", ";A", "1"},
        {"Rules", "  [A", "1"},
    };
    for (const auto& c : cases) {
        try {
            Open().WriteString(String::FromBytes(c.section), String::FromBytes(c.key),
                               String::FromBytes(c.value));
            // Reaching this line means that no exception came, so the text was accepted.
            ADD_FAILURE() << "written: " << c.section << "/" << c.key;
        } catch (const ProfileWriteError& error) {
            // The message gives the bare name that the file was opened by, not its full path.
            EXPECT_STREQ(error.what(), "Unable to write to busrules.ini");
        }
        EXPECT_EQ(Contents(), before);
    }
    // Erasing checks the section name as well, even though it would write no new text.
    EXPECT_THROW(Open().EraseSection(Ascii("a]b")), ProfileWriteError);
    EXPECT_EQ(Contents(), before);
    // '=' and ']' are fine where they cannot be mistaken.
    Open().WriteString(Ascii("Rules"), Ascii("B"), Ascii("x=y]"));
    EXPECT_EQ(Open().ReadString(Ascii("Rules"), Ascii("B"), Ascii("")).Bytes(), "x=y]");
}

TEST_F(ProfileWrite, AReadOnlyFileIsRefusedEvenToRoot) {
    const std::string before = "[Rules]\r\nNORMFLIP=1\r\n";
    dir.Write("busrules.ini", before);
    // The mode becomes 0440, with no write bit at all. The kernel does not hold root to these
    // bits, so for root the refusal can only come from the writer looking at the mode itself.
    std::filesystem::permissions(
        File(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_THROW(Open().WriteString(Ascii("Rules"), Ascii("NORMFLIP"), Ascii("")),
                 ProfileWriteError);
    EXPECT_THROW(Open().EraseSection(Ascii("NORMFLIP")), ProfileWriteError);
    EXPECT_EQ(Contents(), before);
}

TEST_F(ProfileWrite, AWindowsDirectoryThatCannotHoldFilesIsRefused) {
    // A plain file stands where the directory should be, so no path below it can be opened or
    // made, whoever runs the test.
    const std::filesystem::path notADirectory = dir.Write("plain-file", "x");
    const Profiles broken(notADirectory);
    ProfileFile file(broken, "busrules.ini");
    EXPECT_THROW(file.WriteString(Ascii("Rules"), Ascii("A"), Ascii("1")), ProfileWriteError);
    EXPECT_EQ(ReadFile(notADirectory), "x");
}

TEST_F(ProfileWrite, AMissingWindowsDirectoryIsMade) {
    // Neither "config" nor "normflip" exists yet, so both levels have to be made. The new file
    // gets CRLF line endings, as there is no earlier line to take them from.
    const Profiles fresh(dir.Path() / "config" / "normflip");
    ProfileFile(fresh, "busrules.ini").WriteString(Ascii("Rules"), Ascii("A"), Ascii("1"));
    EXPECT_EQ(ReadFile(dir.Path() / "config" / "normflip" / "busrules.ini"), "[Rules]\r\nA=1\r\n");
}

TEST_F(ProfileWrite, PermissionsAndTheNameOnDiskAreKept) {
    dir.Write("BusRules.INI", "[Rules]\nA=1\n");
    std::filesystem::permissions(dir.Path() / "BusRules.INI", std::filesystem::perms(0640));
    // The name asked for is busrules.ini while the disk holds BusRules.INI. The write has to land
    // in the file that a read would find; a second file in the asked spelling would hide the
    // first, since the exact spelling is read before others.
    Open().WriteString(Ascii("Rules"), Ascii("A"), Ascii("2"));
    EXPECT_EQ(ReadFile(dir.Path() / "BusRules.INI"), "[Rules]\nA=2\n");
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(std::filesystem::status(dir.Path() / "BusRules.INI").permissions(),
              std::filesystem::perms(0640));
}

// A full disk, as the file-size limit makes it in a child: the write fails,
// the file stays whole and no temporary file is left behind.
TEST_F(ProfileWrite, AFullDiskLosesNothing) {
    // The file is over 3000 bytes, well past the 1024 that the child may write, so a new copy of
    // it cannot be completed.
    const std::string before = "[Rules]\r\nA=1\r\n" + std::string(3000, ';') + "\r\n";
    dir.Write("busrules.ini", before);
    // The limit is set in a child because it binds the whole process, and with the hard limit
    // lowered too, an unprivileged process could not raise it again.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when a write passes the limit. Once it is
        // ignored, the write call fails with EFBIG instead, and the writer can report that.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            Open().WriteString(Ascii("Rules"), Ascii("B"), Ascii("2"));
        } catch (const ProfileWriteError&) {
            // _exit skips destructors and exit handlers, so the child does not tear down the
            // fixture it shares with its parent or carry on as a second test run. The code 7 tells
            // a refused write from one that went through.
            _exit(7);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              2);  // the file and its lock file
}

// A writer killed at any moment leaves the old file or the new one, whole.
TEST_F(ProfileWrite, AKilledWriterLeavesAWholeFile) {
    // A hundred comment lines of 204 bytes make the file about 20 KB, which gives the kill more
    // time to land in the middle of a write.
    std::string others = "[Other]\r\n";
    for (int i = 0; i < 100; ++i) {
        others += "; " + std::string(200, 'c') + "\r\n";
    }
    // Both values are 251 characters long and differ only in the first, so the two whole files
    // have the same size and only a full comparison tells them apart.
    const std::string values[2] = {"0" + std::string(250, 'p'), "1" + std::string(250, 'p')};
    auto fileWith = [&](const std::string& value) {
        return "[Rules]\r\nA=" + value + "\r\n" + others;
    };
    dir.Write("busrules.ini", fileWith(values[0]));
    for (int round = 0; round < 30; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The index starts at 1 because the file already holds value 0, then flips between 1
            // and 0. The loop has no end of its own; the parent's SIGKILL stops it.
            for (int i = 1;; i ^= 1) {
                ProfileFile(profiles, "busrules.ini")
                    .WriteString(Ascii("Rules"), Ascii("A"), String::FromBytes(values[i]));
            }
        }
        // The delay varies between 500 and 5499 microseconds so that the kill falls at different
        // points of a write: round 0 waits 500, round 1 waits 500 + 7919 % 5000 = 3419, round 2
        // waits 1338.
        usleep(static_cast<useconds_t>(500 + (round * 7919) % 5000));
        kill(child, SIGKILL);
        // The child has to be gone before the file is read. The next round then starts from
        // whatever this one left behind, so leftovers of a killed writer must not stop the next.
        waitpid(child, nullptr, 0);
        const std::string now = Contents();
        ASSERT_TRUE(now == fileWith(values[0]) || now == fileWith(values[1]))
            << "round " << round << ": " << now.size() << " bytes";
    }
}

// Two writers in two processes, each with keys of its own: none is lost.
TEST_F(ProfileWrite, ConcurrentWritersLoseNoUpdate) {
    constexpr int kKeys = 100;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            for (int k = 0; k < kKeys; ++k) {
                // Every key is a separate read, change and write of the whole file. If the lock
                // did not span all three, one process could write back a text that lacks the key
                // the other had just added.
                ProfileFile(profiles, "busrules.ini")
                    .WriteString(Ascii(w == 0 ? "First" : "Second"),
                                 String::FromBytes("Key" + std::to_string(k)), Ascii("1"));
            }
            // Without this the first child would go on with the loop and fork a writer of its own.
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const common::ProfileText text = common::ProfileText::Parse(Contents());
    for (const char* section : {"First", "Second"}) {
        ASSERT_NE(text.Find(section), nullptr) << section;
        // A lost update shows as fewer than 100 keys in one of the sections.
        EXPECT_EQ(text.Find(section)->Keys.size(), static_cast<std::size_t>(kKeys)) << section;
    }
}

// Writes gathered into one: the file changes once, at the end, and reads
// on the way see what the writes so far made; without a write, the file is
// not touched.
TEST_F(ProfileWrite, GatheredWritesReachTheFileOnceAtTheEnd) {
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r\n");
    const struct stat before = [&] {
        struct stat status {};
        ::stat(File().c_str(), &status);
        return status;
    }();
    profiles.WriteOnce("busrules.ini", [&](common::ProfileAccessor& file) {
        file.WriteString(Ascii("Rules"), Ascii("B"), Ascii("2"));
        file.EraseSection(Ascii("Old"));
        EXPECT_EQ(file.ReadInteger(Ascii("Rules"), Ascii("B"), 0), 2);
        EXPECT_EQ(Contents(), "[Rules]\r\nA=1\r\n");  // not yet
    });
    EXPECT_EQ(Contents(), "[Rules]\r\nA=1\r\nB=2\r\n");
    struct stat after {};
    ::stat(File().c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, by a rename

    profiles.WriteOnce("busrules.ini", [&](common::ProfileAccessor& file) {
        EXPECT_EQ(file.ReadInteger(Ascii("Rules"), Ascii("A"), 0), 1);
    });
    struct stat untouched {};
    ::stat(File().c_str(), &untouched);
    EXPECT_EQ(untouched.st_ino, after.st_ino);
    profiles.WriteOnce("none.ini", [](common::ProfileAccessor&) {});
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none.ini"));

    // A write refused on the way (a text that would break the file) ends
    // the whole, with nothing written.
    EXPECT_THROW(profiles.WriteOnce("busrules.ini",
                                    [&](common::ProfileAccessor& file) {
                                        file.WriteString(Ascii("Rules"), Ascii("C"), Ascii("3"));
                                        file.WriteString(Ascii("Rules"), Ascii("D"),
                                                         Ascii("two\nlines"));
                                    }),
                 ProfileWriteError);
    EXPECT_EQ(Contents(), "[Rules]\r\nA=1\r\nB=2\r\n");
}

// The rules file as users and other programs keep it.
class KeptFile : public ProfileWrite {
  protected:
    // Writes one key and reports whether the write went through.
    bool Write(const char* value = "2") {
        try {
            Open().WriteString(Ascii("Rules"), Ascii("A"), Ascii(value));
            return true;
        } catch (const ProfileWriteError&) {
            return false;
        }
    }
    // lstat describes a link itself and not its target, so a path that is a link gives the link's
    // own data.
    struct stat Stat(const std::filesystem::path& path) const {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status;
    }
    // What the writer said on stderr while `body` ran.
    template <typename Body>
    std::string Said(Body&& body) {
        return testing_support::StderrOf(std::forward<Body>(body));
    }
    // A second directory holds link targets and other names of the file, so that what the writer
    // leaves beside a target can be told from what it leaves beside the link.
    TempDir elsewhere;
};

TEST_F(KeptFile, ALinkedFileIsWrittenThroughItsLink) {
    const std::filesystem::path target =
        elsewhere.Write("dotfiles-busrules.ini", "[Rules]\r\nA=1\r\n");
    // The path passes through two links, one for the file and one for a directory inside the
    // link's target, so resolving only the last name is not enough.
    std::filesystem::create_directory_symlink(elsewhere.Path(), dir.Path() / "dotfiles");
    std::filesystem::create_symlink(dir.Path() / "dotfiles" / "dotfiles-busrules.ini", File());
    ASSERT_TRUE(Write());
    // Renaming a new file over this path would have put a plain file in the link's place and left
    // the target with the old text.
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    EXPECT_EQ(ReadFile(target), "[Rules]\r\nA=2\r\n");
    // The temporary file went beside the target, and is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(KeptFile, LinksThatLeadNowhereOrInCirclesAreRefused) {
    // The target does not exist. The writer must refuse and not create it, although opening the
    // path with O_CREAT would do just that.
    std::filesystem::create_symlink(dir.Path() / "gone.ini", File());
    std::string said = Said([&] { EXPECT_FALSE(Write()); });
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "gone.ini"));
    EXPECT_NE(said.find("the link " + (dir.Path() / "gone.ini").string() + " leads nowhere"),
              std::string::npos)
        << said;
    std::filesystem::remove(File());
    // The file links to loop-b and loop-b links back to the file, so following them never reaches
    // an end.
    std::filesystem::create_symlink(dir.Path() / "loop-b", File());
    std::filesystem::create_symlink(File(), dir.Path() / "loop-b");
    said = Said([&] { EXPECT_FALSE(Write()); });
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    // The loop stops the read already (ELOOP); the write says so.
    EXPECT_NE(said.find("cannot write " + File().string() + ": it cannot be read (" +
                        std::strerror(ELOOP) + ")"),
              std::string::npos)
        << said;
}

// A writer that does not read first (the file's own replacement) meets the
// loop in the links itself: it follows no more links than the kernel
// would, and says so.
TEST_F(KeptFile, AReplacementThroughALoopOfLinksIsRefusedInWords) {
    std::filesystem::create_symlink(dir.Path() / "loop-b", File());
    std::filesystem::create_symlink(File(), dir.Path() / "loop-b");
    bool replaced = true;
    const std::string said = Said([&] {
        const common::LockedFile file(File());
        replaced = file.Replace("[Rules]\r\nA=1\r\n");
    });
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "loop-b"));
    EXPECT_NE(said.find("cannot write " + File().string() + ": too many links (a loop?)"),
              std::string::npos)
        << said;
}

// The locks' descriptors stay with the writer: a program started while
// it holds them (by another thread of the program, say) gets none of them.
TEST_F(KeptFile, AProgramStartedDuringAWriteGetsNoneOfItsLocks) {
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r\n");
    const common::LockedFile held(File());
    ASSERT_TRUE(held.Locked());
    std::string open;
    FILE* child = ::popen("for f in /proc/self/fd/*; do readlink \"$f\"; done", "r");
    ASSERT_NE(child, nullptr);
    char line[4096];
    while (std::fgets(line, sizeof line, child) != nullptr) {
        open += line;
    }
    ::pclose(child);
    EXPECT_EQ(open.find("busrules.ini"), std::string::npos) << open;
    EXPECT_NE(open.find("pipe:"), std::string::npos) << "the child listed nothing: " << open;
}

TEST_F(KeptFile, AnotherUsersLinkIsNotFollowedAndNoSetIdBitsAreCarried) {
    const std::filesystem::path target = elsewhere.Write("target.ini", "[Rules]\r\nA=1\r\n");
    ::chmod(target.c_str(), 04755 | S_ISGID);
    std::filesystem::create_symlink(target, File());
    // Only root can give a link to another owner, so other users skip this part and test only the
    // mode below.
    if (geteuid() == 0) {
        // A link that another user planted: not followed, even by root.
        ASSERT_EQ(::lchown(File().c_str(), 12345, 12345), 0);
        const std::string said = Said([&] { EXPECT_FALSE(Write()); });
        EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
        EXPECT_EQ(ReadFile(target), "[Rules]\r\nA=1\r\n");
        // The link goes back to root, so that the write below is allowed to follow it.
        ASSERT_EQ(::lchown(File().c_str(), 0, 0), 0);
    }
    ASSERT_TRUE(Write());
    // The target started as 06755. The rewrite keeps the permission bits and drops set-user-ID and
    // set-group-ID, leaving 0755.
    EXPECT_EQ(Stat(target).st_mode & 07777, 0755u);
}

TEST_F(KeptFile, AHardLinkedFileChangesUnderEveryName) {
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r\n");
    std::filesystem::create_hard_link(File(), elsewhere.Path() / "other-name.ini");
    const ino_t inode = Stat(File()).st_ino;
    ASSERT_TRUE(Write());
    EXPECT_EQ(ReadFile(elsewhere.Path() / "other-name.ini"), "[Rules]\r\nA=2\r\n");
    EXPECT_EQ(Stat(File()).st_nlink, 2u);
    // An unchanged inode shows that the file was rewritten in place. A new file renamed over this
    // name would have left the other name with the old contents and a link count of one.
    EXPECT_EQ(Stat(File()).st_ino, inode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              2);  // the file and its lock file: no copy left beside it
}

// Writers of one file through several names (the name itself, a hard link
// in another directory, a symbolic link) are one after the other: three
// processes that each set and clear "SECAM on startup" in turn and add keys
// of their own lose no key, and leave the file, and every reader under the
// lock finds it, whole: the rule as one writer wrote it, or none.
struct NamesOfOneFile {
    const char* what;
    bool hardLink;  // the second name is a hard link (the file is rewritten in place)
};

void PrintTo(const NamesOfOneFile& names, std::ostream* out) {
    *out << names.what;
}

class OneFileManyNames : public ::testing::TestWithParam<NamesOfOneFile> {};

// Whether `bytes` is a file that some writer's last write made: CR LF line
// ends, no NUL, and the SECAM rule whole where [Rules] marks it present.
bool WholeRulesFile(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos) {
        return false;
    }
    for (std::size_t at = bytes.find('\n'); at != std::string::npos;
         at = bytes.find('\n', at + 1)) {
        if (at == 0 || bytes[at - 1] != '\r') {
            return false;
        }
    }
    const common::ProfileText text = common::ProfileText::Parse(bytes);
    const common::ProfileText::Section* rules = text.Find("Rules");
    const std::string* present = rules != nullptr ? rules->Value("NORMFLIP") : nullptr;
    if (present == nullptr || present->empty()) {
        return present != nullptr && text.Find("NORMFLIP") == nullptr;
    }
    const common::ProfileText::Section* rule = text.Find("NORMFLIP");
    return *present == "1" && rule != nullptr && rule->Keys.size() == 7 &&
           *rule->Value("Reg3") == "0B 0B FC 00";
}

TEST_P(OneFileManyNames, WritersThroughEveryNameAreSerialised) {
    constexpr int kWriters = 3;
    constexpr int kRounds = 150;
    TempDir dirs[kWriters];
    const std::filesystem::path file = dirs[0].Path() / "busrules.ini";
    dirs[0].Write("busrules.ini", testing_support::SecamRulesFile());
    if (GetParam().hardLink) {
        std::filesystem::create_hard_link(file, dirs[1].Path() / "busrules.ini");
    } else {
        std::filesystem::create_symlink(file, dirs[1].Path() / "busrules.ini");
    }
    std::filesystem::create_symlink(dirs[1].Path() / "busrules.ini",
                                    dirs[2].Path() / "busrules.ini");
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            const Profiles profiles(dirs[w].Path());
            int wrong = 0;
            for (int round = 0; round < kRounds; ++round) {
                try {
                    common::SetStartupSecamRule(profiles, (round + w) % 2 == 0);
                    ProfileFile(profiles, "busrules.ini")
                        .WriteString(String::FromBytes("Writer" + std::to_string(w)),
                                     String::FromBytes("Key" + std::to_string(round)), Ascii("1"));
                } catch (const ProfileWriteError&) {
                    ++wrong;
                }
                const common::LockedFile reader(dirs[w].Path() / "busrules.ini");
                wrong += WholeRulesFile(reader.Read().value_or("")) ? 0 : 1;
            }
            _exit(wrong == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a writer saw a failed write or a file that no writer makes";
    }
    const std::string left = ReadFile(file);
    EXPECT_TRUE(WholeRulesFile(left)) << left.size() << " bytes: " << left;
    const common::ProfileText text = common::ProfileText::Parse(left);
    for (int w = 0; w < kWriters; ++w) {
        const auto* keys = text.Find("Writer" + std::to_string(w));
        ASSERT_NE(keys, nullptr) << "writer " << w;
        EXPECT_EQ(keys->Keys.size(), static_cast<std::size_t>(kRounds)) << "writer " << w;
        EXPECT_EQ(ReadFile(dirs[w].Path() / "busrules.ini"), left);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dirs[2].Path() / "busrules.ini"));
    std::printf("%s: %d writes and %d reads under the lock through %d names, all whole\n",
                GetParam().what, 2 * kWriters * kRounds, kWriters * kRounds, kWriters);
}

INSTANTIATE_TEST_SUITE_P(Names, OneFileManyNames,
                         ::testing::Values(NamesOfOneFile{"a hard link and a symlink", true},
                                           NamesOfOneFile{"two symlinks", false}),
                         [](const ::testing::TestParamInfo<NamesOfOneFile>& info) {
                             return info.param.hardLink ? "HardLinkAndSymlink" : "TwoSymlinks";
                         });

TEST_F(KeptFile, OwnerGroupAndModeAreKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file another owner";
    }
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r\n");
    // The IDs need no accounts behind them, and they differ from each other and from root's, so a
    // swapped or forgotten owner or group shows.
    ASSERT_EQ(::chown(File().c_str(), 12345, 23456), 0);
    ASSERT_EQ(::chmod(File().c_str(), 0660), 0);
    ASSERT_TRUE(Write());
    const struct stat after = Stat(File());
    EXPECT_EQ(after.st_uid, 12345u);
    EXPECT_EQ(after.st_gid, 23456u);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(Contents(), "[Rules]\r\nA=2\r\n");
}

TEST_F(KeptFile, AReadOnlyDirectoryIsRefusedEvenToRoot) {
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r\n");
    ::chmod(dir.Path().c_str(), 0555);
    // The output is kept here and checked at the end, after the directory has its write bits back,
    // so a failed check does not leave a directory that cannot be emptied.
    const std::string said = Said([&] { EXPECT_FALSE(Write()); });
    // Root, who could, makes no lock file there either.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "busrules.ini.lock"));
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(Contents(), "[Rules]\r\nA=1\r\n");
    EXPECT_NE(said.find("the directory " + dir.Path().string() + " is read-only"),
              std::string::npos)
        << said;
}

TEST_F(KeptFile, AReadOnlyFileIsRefusedAndGetsNoLockFile) {
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r\n");
    ::chmod(File().c_str(), 0444);
    const std::string said = Said([&] { EXPECT_FALSE(Write()); });
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "busrules.ini.lock"));
    EXPECT_EQ(Contents(), "[Rules]\r\nA=1\r\n");
    EXPECT_NE(said.find("it is read-only"), std::string::npos) << said;
}

TEST_F(KeptFile, AFileOfMoreThan16MegabytesIsLeftAsItIs) {
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r\n");
    // Growing the file fills it with zero bytes to one byte past the limit. The key at the start
    // stays readable in principle, so only the size can cause the refusal.
    std::filesystem::resize_file(File(), 16 * 1024 * 1024 + 1);
    const std::string said = Said([&] { EXPECT_FALSE(Write()); });
    EXPECT_EQ(std::filesystem::file_size(File()), 16u * 1024 * 1024 + 1);
    EXPECT_NE(said.find("is larger than 16 MB, more than any rules or settings file holds; it "
                        "is left as it is"),
              std::string::npos)
        << said;
    // Reading applies the same limit: A=1 is still at the start of the file, yet the default 0
    // comes back.
    EXPECT_EQ(Open().ReadInteger(Ascii("Rules"), Ascii("A"), 0), 0);  // read as none
}

// 16 MB is 16,777,216 bytes: a file of exactly that size is read and
// written; a write that would take a file past it is refused, and the file
// kept, since nothing could read it afterwards.
TEST_F(KeptFile, AFileOfExactly16MegabytesIsReadAndWrittenButNotMadeLarger) {
    constexpr std::size_t kSixteen = 16u * 1024 * 1024;
    const std::string head = "[Rules]\r\nA=1\r\n;";
    const std::string whole = head + std::string(kSixteen - head.size() - 2, ';') + "\r\n";
    ASSERT_EQ(whole.size(), kSixteen);
    dir.Write("busrules.ini", whole);
    std::string said = Said([&] { EXPECT_TRUE(Write("2")); });  // as long as before
    EXPECT_EQ(std::filesystem::file_size(File()), kSixteen);
    EXPECT_EQ(said.find("larger"), std::string::npos) << said;
    EXPECT_EQ(Open().ReadInteger(Ascii("Rules"), Ascii("A"), 0), 2);
    const ProfileFile::Read read = Open().ReadText();
    EXPECT_TRUE(read.Text.has_value()) << read.Why;

    said = Said([&] { EXPECT_FALSE(Write("22")); });  // a byte more
    EXPECT_EQ(std::filesystem::file_size(File()), kSixteen);
    EXPECT_EQ(Open().ReadInteger(Ascii("Rules"), Ascii("A"), 0), 2);
    EXPECT_NE(said.find("not writing " + File().string() +
                        ": it would be larger than 16 MB, more than any rules or settings file "
                        "holds, and could not be read back; it is left as it is"),
              std::string::npos)
        << said;
}

// A temporary file beside the rules file goes only when it is a writer's
// (".busrules.ini.tmp.PID.N") and that writer's process is gone.
TEST_F(KeptFile, OnlyTheTemporaryFilesOfWritersThatAreGoneAreRemoved) {
    dir.Write("busrules.ini", "[Rules]\r\nA=1\r\n");
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    // The child has to be reaped as well as ended, because a process that has exited but was not
    // waited for still holds its PID and would look alive.
    waitpid(gone, nullptr, 0);
    // A writer that is still at work: a child that waits for its end.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t working = fork();
    if (working == 0) {
        // The child has to close its copy of the write end. Otherwise its own open end would keep
        // the read below from ever seeing the end of the pipe.
        close(hold[1]);
        char byte;
        (void)!read(hold[0], &byte, 1);
        _exit(0);
    }
    close(hold[0]);
    const std::string prefix = ".busrules.ini.tmp.";
    // Only a name of the full form, with a plain number, a dot and a second number, may go, and
    // then only if the process is gone. The rows that stay each break one part: letters for the
    // PID, a minus sign ahead of it, no second number, or another file's name.
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {prefix + std::to_string(gone) + ".0", false},
        {prefix + std::to_string(gone) + ".17", false},
        {prefix + std::to_string(working) + ".0", true},
        {prefix + std::to_string(gone) + "x", true},    // no writer's name
        {prefix + std::to_string(gone) + "x.0", true},  // nor this
        {prefix + std::to_string(gone), true},          // nor this
        {prefix + "abc.0", true},
        {prefix + "-" + std::to_string(gone) + ".0", true},
        {".other.ini.tmp." + std::to_string(gone) + ".0", true},  // another file's
    };
    for (const auto& c : cases) {
        dir.Write(c.name, "half a file");
    }
    // An ordinary write does the clearing, so no separate call is needed.
    ASSERT_TRUE(Write());
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::exists(dir.Path() / c.name), c.stays) << c.name;
    }
    // Closing the last write end gives the waiting child its end of file, so it exits and the wait
    // below returns.
    close(hold[1]);
    waitpid(working, nullptr, 0);
}

// Links of the user and of root are followed, for root and for any other
// user alike (as the kernel's protected links are).
// The folders are where the other user can reach them, wherever the test
// was started.
TEST_F(KeptFile, RootsLinkIsFollowedForEveryUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a link of root's for another user";
    }
    const TempDir windows{TempDir::EveryUser{}}, other{TempDir::EveryUser{}};
    const std::filesystem::path file = windows.Path() / "busrules.ini";
    const std::filesystem::path target = other.Write("target.ini", "[Rules]\r\nA=1\r\n");
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(other.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(windows.Path().c_str(), 0777), 0);
    std::filesystem::create_symlink(target, file);  // root's
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool written = false;
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            try {
                ProfileFile(Profiles(windows.Path()), "busrules.ini")
                    .WriteString(Ascii("Rules"), Ascii("A"), Ascii("2"));
                written = true;
            } catch (const ProfileWriteError&) {
            }
        }
        _exit(written ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(target), "[Rules]\r\nA=2\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// The file that a link leads to is in a read-only directory: the write is
// refused there too, even to root, who could write into it.
TEST_F(KeptFile, ALinkIntoAReadOnlyDirectoryIsRefused) {
    const std::filesystem::path target = elsewhere.Write("target.ini", "[Rules]\r\nA=1\r\n");
    std::filesystem::create_symlink(target, File());
    // Only the target's directory loses its write bits. The one that holds the link stays
    // writable, so a check of that directory alone would let the write through.
    ASSERT_EQ(::chmod(elsewhere.Path().c_str(), 0555), 0);
    EXPECT_FALSE(Write());
    ASSERT_EQ(::chmod(elsewhere.Path().c_str(), 0755), 0);
    EXPECT_EQ(ReadFile(target), "[Rules]\r\nA=1\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A rewrite in place that a killed writer left is finished only from a
// journal of the file's owner or of the user who finds it: no other user
// can plant the file's next content.
TEST_F(KeptFile, AJournalIsTakenOnlyFromTheFilesOwnerOrTheUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the files other owners";
    }
    const std::string whole = "[Rules]\r\nA=2\r\n";
    const std::filesystem::path journal = dir.Path() / ".busrules.ini.journal";
    // The rewrite is finished when the journal belongs to the file's owner or to root, who runs
    // this test. A journal of user 12345 beside a file of user 65534 matches neither, so the torn
    // text stays.
    const struct {
        const char* name;
        uid_t file, journal;
        bool finished;
    } cases[] = {
        {"both ours", 0, 0, true},
        {"ours beside another user's file", 65534, 0, true},
        {"the file's owner's", 65534, 65534, true},
        {"another user's beside ours", 0, 65534, false},
        {"a third user's", 65534, 12345, false},
    };
    for (const auto& c : cases) {
        // The file stands for a rewrite that stopped halfway, with a torn last line, and the
        // journal beside it holds the whole text that was meant to be there.
        dir.Write("busrules.ini", "[Rules]\r\nA=2\r\nB=torn");
        dir.Write(journal.filename().string(), whole);
        ASSERT_EQ(::chown(File().c_str(), c.file, c.file), 0);
        ASSERT_EQ(::chown(journal.c_str(), c.journal, c.journal), 0);
        // Making the LockedFile is enough to finish the rewrite; no key has to be written.
        const std::string said = Said([&] { const common::LockedFile next(File()); });
        EXPECT_EQ(Contents(), c.finished ? whole : "[Rules]\r\nA=2\r\nB=torn") << c.name;
        EXPECT_EQ(std::filesystem::exists(journal), !c.finished) << c.name;
        EXPECT_EQ(said.find("finished the rewrite") != std::string::npos, c.finished)
            << c.name << ": " << said;
        // A journal that was refused is still there and has to go before the next case. If it was
        // used up already, remove finds nothing and reports no error.
        std::filesystem::remove(journal);
    }
    // Nor through a link, which would let anyone who can write the folder
    // name any file of the user's as the file's next content.
    dir.Write("busrules.ini", "[Rules]\r\nA=2\r\nB=torn");
    // The linked file and the link both belong to root here, so a check of owners alone would
    // accept them; it is the link itself that has to be turned down.
    std::filesystem::create_symlink(elsewhere.Write("planted.ini", whole), journal);
    Said([&] { const common::LockedFile next(File()); });
    EXPECT_EQ(Contents(), "[Rules]\r\nA=2\r\nB=torn");
}

TEST_F(KeptFile, AFileSizeLimitFailsTheWriteLikeAFullDisk) {
    const std::string before = "[Rules]\r\nA=1\r\n" + std::string(3000, ';') + "\r\n";
    dir.Write("busrules.ini", before);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal as a program finds it: not ignored.
        signal(SIGXFSZ, SIG_DFL);
        // The signal keeps its default action here, which would end the child at the first write
        // past 1024 bytes. The writer has to hold it off by itself for the child to reach its own
        // exit code.
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(Write() ? 0 : 7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by the signal fails here, before its exit status is read, which has a meaning
    // only for a process that exited.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              2);
}

// This is the type that the language lets a signal handler write and the interrupted code read.
volatile sig_atomic_t fileSizeSignals = 0;
void CountFileSizeSignal(int) {
    fileSizeSignals = fileSizeSignals + 1;
}

// A program that handles SIGXFSZ itself keeps its handler: the writer only
// ignores the signal where nobody has taken it.
TEST_F(KeptFile, AProgramsOwnFileSizeHandlerIsKeptAndCalled) {
    const std::string before = "[Rules]\r\nA=1\r\n" + std::string(3000, ';') + "\r\n";
    dir.Write("busrules.ini", before);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction own {};
        own.sa_handler = CountFileSizeSignal;
        // The handler is set before the limit, so that any signal raised by the write finds it in
        // place.
        sigaction(SIGXFSZ, &own, nullptr);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = Write();
        struct sigaction after {};
        // With a null new action, sigaction changes nothing and only reports the handler in force,
        // here after the write is over.
        sigaction(SIGXFSZ, nullptr, &after);
        // The first condition that holds gives the code, so a replaced handler is reported as 6
        // even if it was also never called. Zero needs all three: the write refused, the handler
        // still in place and called at least once.
        _exit(written                                   ? 5
              : after.sa_handler != CountFileSizeSignal ? 6
              : fileSizeSignals == 0                    ? 7
                                                        : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "5: written past the limit, 6: handler replaced, 7: not called";
    EXPECT_EQ(Contents(), before);
}

TEST_F(KeptFile, AnythingButARegularFileReadsAsNoFileAndIsNotWritten) {
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does so here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    // Neither the read nor the write may wait for a writer of the FIFO.
    EXPECT_EQ(Open().ReadString(Ascii("Rules"), Ascii("A"), Ascii("none")).Bytes(), "none");
    EXPECT_FALSE(Write());
    std::filesystem::remove(File());
    // This device never reaches an end of file, so a reader that went on to the end would not
    // return. The link also shows that the kind of file is judged at the target.
    std::filesystem::create_symlink("/dev/zero", File());
    EXPECT_EQ(Open().ReadInteger(Ascii("Rules"), Ascii("A"), -1), -1);
    EXPECT_FALSE(Write());
}

TEST_F(KeptFile, ALockThatCannotBeTakenIsNamedOnStderr) {
    // A directory under the lock's name cannot be opened for writing, not even by root, so taking
    // the lock fails for every user.
    std::filesystem::create_directory(dir.Path() / "busrules.ini.lock");
    const std::string said = Said([&] { EXPECT_FALSE(Write()); });
    EXPECT_NE(said.find("cannot lock " + (dir.Path() / "busrules.ini.lock").string()),
              std::string::npos)
        << said;
}

TEST_F(KeptFile, AUtf16FileIsReadButNeverWrittenIn8BitText) {
    // "[Rules]\r\nA=1\r\n" as Notepad saves "Unicode".
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[Rules]\r\nA=1\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    dir.Write("busrules.ini", utf16);
    // The default is 0, so a result of 1 shows that the text was really decoded.
    EXPECT_EQ(Open().ReadInteger(Ascii("Rules"), Ascii("A"), 0), 1);
    const std::string said = Said([&] { EXPECT_FALSE(Write()); });
    EXPECT_NE(said.find("UTF-16 (little-endian)"), std::string::npos) << said;
    // An 8-bit line put among these two-byte characters would make the file unreadable as either,
    // so the refusal has to leave every byte as it was.
    EXPECT_EQ(Contents(), utf16);
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/persistent_rules.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "cardi2c/lib/library.h"
#include "cardi2c/lib/rule_application.h"
#include "support/captured_stderr.h"
#include "support/temp_dir.h"

namespace {

using base::Ascii;
using common::SharedRuleTable;
using testing_support::TempDir;

// These three registers are the default watch set of Table::Add. PresentRulesComeIntoTheTable also
// compares them, byte for byte, with the WatchRegs loaded from SecamRulesFile(), so this set and
// that file have to change together.
const base::RegisterSet kWatched{0x01, 0x0B, 0x19};

using testing_support::SecamRulesFile;

// A line of the library's on stderr: in the words of the program that
// loaded it.
std::string Said(const std::string& line) {
    // The line feed belongs to the result: tests compare it for equality with all that was
    // captured, so a second line on stderr fails them too.
    return std::string(program_invocation_short_name) + ": " + line + "\n";
}

// A rule table over a zeroed block on the heap, so that the tests of rules need no shared memory
// object. Tests reach past the table into `block` to set counts by hand or to look at raw slots.
struct Table {
    Table() { std::memset(block.get(), 0, sizeof(SharedBlock)); }
    // Adds a rule and its entries and returns the index that the table gave it. Indexes count from
    // 1 while RuleTable counts from 0: the rule at index 1 is RuleTable[0], and an index of 0 from
    // Find means that there is no such rule.
    int Add(const char* name, std::uint16_t port, std::initializer_list<RuleEntry> entries,
            const base::RegisterSet& watched = kWatched) {
        const int index = table.AddSharedRule(Ascii(name), port, watched, 0, 0);
        for (const RuleEntry& e : entries) {
            table.AddSharedEntry(index, e.RegA, e.RegB, e.AndMask, e.OrValue);
        }
        return index;
    }
    // Takes the bytes by value, since ApplyRules changes them in place: the caller's input stays
    // as it was and can stand in the same comparison as the result.
    std::vector<std::uint8_t> Written(std::uint16_t port, std::vector<std::uint8_t> bytes) {
        cardi2c::ApplyRules(table, port, bytes);
        return bytes;
    }
    // The block has to be declared before the table: members are initialised in order of
    // declaration, and the table is bound to *block.
    std::unique_ptr<SharedBlock> block = std::make_unique<SharedBlock>();
    SharedRuleTable table{*block};
};

using Bytes = std::vector<std::uint8_t>;

// A changed byte is (old & AndMask) | OrValue: 0xA3 & 0xF8 is 0xA0, and with 0x06 it becomes 0xA6.
// The first byte of a write is the register number and the following ones go to successive
// registers, so in the burst from 0x00 the 0x55 is for 0x00, the 0x03 for 0x01 and the 0x77 for
// 0x02.
TEST(ApplyRules, WritesToWatchedRegistersAreChangedAsTheEntriesSay) {
    Table t;
    t.Add("NORMFLIP", 0x88,
          {{0x01, 0x01, 0xF8, 0x06}, {0x19, 0x19, 0x00, 0xA0}, {0x0B, 0x0B, 0xFC, 0x00}});
    const struct {
        std::uint16_t port;
        Bytes in, out;
    } cases[] = {
        {0x88, {0x01, 0x03}, {0x01, 0x06}},
        {0x88, {0x01, 0xA3}, {0x01, 0xA6}},
        {0x88, {0x19, 0x72}, {0x19, 0xA0}},
        {0x88, {0x0B, 0xFF}, {0x0B, 0xFC}},
        {0x88, {0x02, 0x03}, {0x02, 0x03}},                          // not watched
        {0x8A, {0x01, 0x03}, {0x01, 0x03}},                          // another device
        {0x88, {0x01}, {0x01}},                                      // the pointer alone
        {0x88, {0x00, 0x55, 0x03, 0x77}, {0x00, 0x55, 0x06, 0x77}},  // a burst through 0x01
    };
    for (const auto& c : cases) {
        // The int makes a failure print the register as a number; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(t.Written(c.port, c.in), c.out) << int{c.in[0]};
    }
}

// The order shows in the result. 0x00 becomes 0x06 by the first rule, then (0x06 & 0xF8) | 0x03 =
// 0x03 by the second; the other way round it would end as 0x07. Register 0x05 lies in the second
// rule's range alone: (0x44 & 0xF8) | 0x03 = 0x43.
TEST(ApplyRules, LaterRulesApplyAfterEarlierOnesAndRangesCount) {
    Table t;
    t.Add("first", 0x88, {{0x01, 0x01, 0xFF, 0x06}});
    t.Add("second", 0x88, {{0x00, 0x10, 0xF8, 0x03}}, base::RegisterSet{0x01, 0x05});
    EXPECT_EQ(t.Written(0x88, {0x01, 0x00}), (Bytes{0x01, 0x03}));  // 06 first, then F8|03
    EXPECT_EQ(t.Written(0x88, {0x05, 0x44}), (Bytes{0x05, 0x43}));
    EXPECT_EQ(t.Written(0x88, {0x06, 0x44}), (Bytes{0x06, 0x44}));  // in range, but not watched
}

TEST(ApplyRules, ADamagedTableIsReadWithinTheBlock) {
    Table t;
    t.Add("x", 0x88, {{0x01, 0x01, 0x00, 0x11}});
    // Both counts now claim far more than the block holds. The slots behind the real rule are
    // zero, so their port 0 does not match 0x88, and the zero entries cover register 0 alone: the
    // answer still comes from the one real entry, (0x03 & 0x00) | 0x11.
    t.block->RuleCount = 32767;
    t.block->RuleTable[0].EntryCount = 0xFFFF;
    EXPECT_EQ(t.Written(0x88, {0x01, 0x03})[1], 0x11);
    // A negative count is taken as no rules at all, so the byte passes unchanged.
    t.block->RuleCount = -5;
    EXPECT_EQ(t.Written(0x88, {0x01, 0x03})[1], 0x03);
}

// A rule applied once to its device: each register that it watches in an
// entry's range, up to FF, is read, changed as the entry says and written
// back; one that cannot be read is left alone, and the others still go.
TEST(ApplyOnce, ReadsChangesAndWritesBackEachWatchedRegisterOfAnEntry) {
    const struct {
        const char* name;
        RuleEntry entry;
        base::RegisterSet watched;
        std::vector<std::uint8_t> failing;  // registers whose read fails with status 5
        std::vector<std::string> calls;
        std::uint16_t status;
        const char* failed;
    } cases[] = {
        {"one register", {0x01, 0x01, 0xF8, 0x06}, {0x01}, {}, {"read 01", "write 01 06"}, 0, ""},
        {"the watched ones of a range",
         {0x00, 0x05, 0x0F, 0x40},
         {0x02, 0x04, 0x09},
         {},
         {"read 02", "write 02 42", "read 04", "write 04 44"},
         0,
         ""},
        {"up to FF and no further",
         {0xFE, 0xFFFF, 0x00, 0x01},
         {0x00, 0xFE, 0xFF},
         {},
         {"read fe", "write fe 01", "read ff", "write ff 01"},
         0,
         ""},
        {"a range the other way round", {0x05, 0x01, 0x00, 0x01}, {0x01, 0x05}, {}, {}, 0, ""},
        {"a read that fails is not followed by a write",
         {0x01, 0x03, 0xFF, 0x80},
         {0x01, 0x02, 0x03},
         {0x02},
         {"read 01", "write 01 81", "read 02", "read 03", "write 03 83"},
         5,
         "read register 0x02"},
        {"the first failure is the one told",
         {0x01, 0x03, 0xFF, 0x80},
         {0x01, 0x02, 0x03},
         {0x03, 0x01},
         {"read 01", "read 02", "write 02 82", "read 03"},
         5,
         "read register 0x01"},
    };
    for (const auto& c : cases) {
        SharedRule rule{};
        rule.WatchPort = 0x88;
        std::memcpy(rule.WatchRegs, c.watched.Bytes.data(), sizeof rule.WatchRegs);
        rule.EntryCount = 1;
        rule.Entries[0] = c.entry;
        std::vector<std::string> calls;
        const auto transfer = [&](const BusRequest& request) -> std::uint16_t {
            // Each request whole, as I2CACCESS takes it: a read sends the
            // pointer alone and takes one byte; a write sends the pointer
            // and the byte and takes nothing.
            EXPECT_EQ(request.Port, 0x88) << c.name;
            EXPECT_EQ(request.Reserved, 0) << c.name;
            EXPECT_EQ(request.Status, 0) << c.name;
            EXPECT_EQ(request.WriteCount, request.ReadCount == 1 ? 1 : 2) << c.name;
            EXPECT_EQ(request.ReadData == nullptr, request.ReadCount == 0) << c.name;
            char words[32];
            const std::uint8_t reg = request.WriteData[0];
            if (request.ReadCount == 1) {
                std::snprintf(words, sizeof words, "read %02x", reg);
                calls.push_back(words);
                if (std::find(c.failing.begin(), c.failing.end(), reg) != c.failing.end()) {
                    return 5;
                }
                request.ReadData[0] = reg;  // each register holds its own number
                return 0;
            }
            EXPECT_EQ(request.WriteCount, 2) << c.name;
            std::snprintf(words, sizeof words, "write %02x %02x", reg, request.WriteData[1]);
            calls.push_back(words);
            return 0;
        };
        std::string failed;
        EXPECT_EQ(cardi2c::ApplyOnce(rule, transfer, failed), c.status) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(failed, c.failed) << c.name;
    }
}

// A write that fails is told as the write, and the rest still go.
TEST(ApplyOnce, AFailedWriteIsToldAndTheRestGoOn) {
    // The rule is filled in directly, without a table: ApplyOnce needs the port, the watched
    // registers and the entries and nothing of the shared block.
    SharedRule rule{};
    rule.WatchPort = 0x88;
    rule.WatchRegs[0] = 0x06;  // registers 01 and 02
    rule.EntryCount = 1;
    rule.Entries[0] = {0x01, 0x02, 0x00, 0x11};
    int writes = 0;
    std::string failed;
    const std::uint16_t status = cardi2c::ApplyOnce(
        rule,
        [&](const BusRequest& request) -> std::uint16_t {
            if (request.ReadCount == 1) {
                // No byte is stored for the read: the entry's AndMask of 0x00 drops whatever was
                // read, and 0x11 is written in any case.
                return 0;
            }
            // The first write fails and the second succeeds, so the 9 must outlast a later status
            // of 0.
            return ++writes == 1 ? 9 : 0;
        },
        failed);
    EXPECT_EQ(status, 9);
    EXPECT_EQ(failed, "write register 0x01");
    EXPECT_EQ(writes, 2);
}

// The rules read, then put into the table, as the library does.
class LoadRules : public ::testing::Test {
  protected:
    // Reads and places the rules in two steps. An empty optional means that the file could not be
    // read; an empty vector means that it was read, or is not there, and gave no rules. The vector
    // holds the rules that went into the table, which can be fewer than the file has when the
    // table is full.
    std::optional<std::vector<SharedRule>> Load() {
        const auto rules = cardi2c::ReadPersistentRules(profiles);
        if (!rules) {
            return std::nullopt;
        }
        return cardi2c::PutPersistentRules(t.table, *rules);
    }

    // `dir` has to come before `profiles`, which is built from its path.
    TempDir dir;
    common::Profiles profiles{dir.Path()};
    Table t;
};

TEST_F(LoadRules, PresentRulesComeIntoTheTable) {
    dir.Write("busrules.ini",
              SecamRulesFile() + "[Rules]\r\nGONE=\r\n");  // a second Rules section is not read
    t.Add("NORMFLIP", 0x88, {{0x01, 0x01, 0xF8, 0x03}});   // the PAL rule of a switch
    t.Add("OTHER", 0x90, {});
    const auto loaded = Load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ(common::StoredName((*loaded)[0]), Ascii("NORMFLIP"));
    // The count stays at 2, as the old NORMFLIP is taken out and the new one put at the end. That
    // moves OTHER from index 2 to index 1, and the loaded rule stands in RuleTable[1].
    EXPECT_EQ(t.block->RuleCount, 2);
    EXPECT_EQ(t.table.Find(Ascii("OTHER")), 1);
    const SharedRule& rule = t.block->RuleTable[1];
    // The unary plus makes an int of the field, so that EXPECT_EQ gets a value of its own instead
    // of a reference into the block, and a failure prints bytes as numbers.
    EXPECT_EQ(+rule.WatchPort, 0x88);
    EXPECT_EQ(std::memcmp(rule.WatchRegs, kWatched.Bytes.data(), 32), 0);
    ASSERT_EQ(+rule.EntryCount, 3);
    EXPECT_EQ(+rule.Entries[0].OrValue, 0x06);
    EXPECT_EQ(+rule.Entries[1].RegA, 0x19);
    EXPECT_EQ(+rule.Entries[2].AndMask, 0xFC);
}

// The rules of the table after a load, by their stored names.
std::vector<std::string> Names(const SharedRuleTable& table) {
    std::vector<std::string> names;
    // Rule() counts from 1, so the last rule is at RulesInUse() itself.
    for (int i = 1; i <= table.RulesInUse(); ++i) {
        names.emplace_back(common::StoredName(table.Rule(i)).Bytes());
    }
    return names;
}

// A rule of the file takes the place of every rule of its name in the
// table, in whatever case it is spelled and wherever it stands.
TEST_F(LoadRules, EverySpellingOfTheNameGoesWhereverItStands) {
    // `before` is the table ahead of the load, `after` the names behind it. The rules that stay
    // keep their order and the loaded one goes to the end. Neighbours of the same name matter
    // because taking out one rule moves the next into its slot, where a loop that simply steps on
    // would miss it. The last case shows that names are compared whole, not by their beginnings.
    const struct {
        const char* name;
        std::vector<const char*> before;
        std::vector<std::string> after;
    } cases[] = {
        {"one", {"normflip"}, {"NORMFLIP"}},
        {"two side by side", {"normflip", "NormFlip"}, {"NORMFLIP"}},
        {"three side by side", {"normflip", "NORMFLIP", "NormFlip"}, {"NORMFLIP"}},
        {"after another", {"OTHER", "normflip", "NormFlip"}, {"OTHER", "NORMFLIP"}},
        {"apart", {"normflip", "OTHER", "NORMFLIP"}, {"OTHER", "NORMFLIP"}},
        {"last", {"OTHER", "SECOND", "nOrMfLiP"}, {"OTHER", "SECOND", "NORMFLIP"}},
        {"none", {"OTHER"}, {"OTHER", "NORMFLIP"}},
        {"a longer name stays", {"NORMFLIPS", "normfli"}, {"NORMFLIPS", "normfli", "NORMFLIP"}},
    };
    dir.Write("busrules.ini", SecamRulesFile());
    for (const auto& c : cases) {
        // A count of 0 empties the table for the next case, though the bytes of the old slots
        // remain.
        t.block->RuleCount = 0;
        for (const char* name : c.before) {
            t.Add(name, 0x88, {});
        }
        ASSERT_TRUE(Load()) << c.name;
        EXPECT_EQ(Names(t.table), c.after) << c.name;
    }
}

// The table keeps 40 characters of a name: a rule of a longer name, loaded
// again, takes the place of the one loaded before.
TEST_F(LoadRules, ARuleOfALongerNameIsLoadedOnceUnderItsFirst40Characters) {
    // 45 characters, 5 more than are stored. A comparison of the full name with the stored one
    // would not match, and each further load would add another rule.
    const std::string name = std::string(40, 'L') + "ONGER";
    dir.Write("busrules.ini", "[Rules]\n" + name + "=1\n[" + name +
                                  "]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs= 01\n"
                                  "Reg1=01 01 F8 06\n");
    for (int load = 1; load <= 3; ++load) {
        const auto loaded = Load();
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->size(), 1u);
        EXPECT_EQ(Names(t.table), std::vector<std::string>{std::string(40, 'L')}) << load;
        // The entries are replaced along with the rule; were they added to the old ones, the count
        // would grow with each load.
        EXPECT_EQ(+t.block->RuleTable[0].EntryCount, 1) << load;
    }
}

// Each bad rule fails at a different point: a port that is no hex number, a missing WatchMask, an
// entry of three numbers instead of four, a switch without a section. GAPS is the one rule that is
// loaded.
TEST_F(LoadRules, RulesThatCannotBeReadAreSkippedWithAWarningNamingTheKey) {
    dir.Write("busrules.ini",
              "[Rules]\nOFF=0\nEMPTY=\nBADPORT=1\nBADREG=1\nBADENTRY=1\nNOSECTION=1\nGAPS=1\n"
              "[OFF]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs= 01\n"
              "[BADPORT]\nWatchPort=zz\nWatchMask=00\nWatchValue=00\nWatchRegs= 01\n"
              "[BADREG]\nWatchPort=88\nWatchValue=00\nWatchRegs= 01 100\n"
              "[BADENTRY]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs=\nReg1=01 01 F8\n"
              "[GAPS]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs= 01 02\n"
              "Reg1=01 01 F8 06\nReg2=02 02 00 01\nReg9=99 99 00 FF\n");
    testing_support::CapturedStderr captured;
    const auto loaded = Load();
    const std::string warnings = captured.Take();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ(t.table.Find(Ascii("GAPS")), 1);
    // Reg1 and Reg2; Reg9 stands behind the gap, a leftover.
    EXPECT_EQ(+t.block->RuleTable[0].EntryCount, 2);
    for (const char* warning : {"rule \"BADPORT\" in busrules.ini: WatchPort=zz is not",
                                "rule \"BADREG\" in busrules.ini: WatchMask is missing",
                                "rule \"BADENTRY\" in busrules.ini: Reg1=01 01 F8 is not",
                                "rule \"NOSECTION\" in busrules.ini: it has no section"}) {
        EXPECT_NE(warnings.find(warning), std::string::npos) << warning << "\n" << warnings;
    }
    // One line for each of the four bad rules. So OFF and EMPTY, which are switched off, and the
    // leftover Reg9 are passed over in silence, and BADREG gets one line although its register 100
    // is out of range as well.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 4) << warnings;
}

TEST_F(LoadRules, NamesFromTheFileReachTheTerminalEscaped) {
    // X has a switch but no section, which brings its name into a warning. The escape byte in it
    // must come out as the four characters \x1B, and the raw byte must not appear at all.
    dir.Write("busrules.ini", "[Rules]\n\x1b[31mX=1\n");
    testing_support::CapturedStderr captured;
    ASSERT_TRUE(Load());
    const std::string warnings = captured.Take();
    EXPECT_NE(warnings.find("rule \"\\x1B[31mX\""), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find('\x1b'), std::string::npos);
}

// Single and double quotes around a value are both taken off, also where a space follows the
// opening quote, as in WatchRegs.
TEST_F(LoadRules, QuotedValuesAreReadAsTheProgramsReadThem) {
    dir.Write("busrules.ini",
              "[Rules]\r\nQ=\"1\"\r\n[Q]\r\nWatchPort='88'\r\nWatchMask=\"00\"\r\nWatchValue=00\r\n"
              "WatchRegs=\" 01\"\r\nReg1=\"01 01 F8 06\"\r\n");
    const auto loaded = Load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ(+(*loaded)[0].WatchPort, 0x88);
    EXPECT_EQ(+(*loaded)[0].EntryCount, 1);
}

TEST_F(LoadRules, AFullTableIsSaidOnceAndTheRestIsNotRead) {
    // The table full from the start, and full after two of the five.
    const struct {
        // How many rules fill the table beforehand. With two slots left, two of the five rules go
        // in and the message counts the other 3.
        int others;
        std::size_t loaded;
        const char* said;
    } cases[] = {
        {CARDI2C_RULE_CAPACITY, 0, "the rule table is full: 5 rules of busrules.ini not loaded"},
        {CARDI2C_RULE_CAPACITY - 2, 2,
         "the rule table is full: 3 rules of busrules.ini not loaded"},
    };
    std::string file = "[Rules]\r\n";
    for (int i = 0; i < 5; ++i) {
        file += "R" + std::to_string(i) + "=1\r\n";
    }
    for (int i = 0; i < 5; ++i) {
        file += "[R" + std::to_string(i) +
                "]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 01\r\n";
    }
    dir.Write("busrules.ini", file);
    for (const auto& c : cases) {
        // Clears the whole block, so that neither the fillers nor the rules loaded in the case
        // before take up slots.
        std::memset(t.block.get(), 0, sizeof(SharedBlock));
        for (int i = 0; i < c.others; ++i) {
            t.Add(("other" + std::to_string(i)).c_str(), 0x90, {});
        }
        testing_support::CapturedStderr captured;
        const auto loaded = Load();
        const std::string warnings = captured.Take();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->size(), c.loaded) << c.others;
        // Equality with a single line: the rules that find no room are told together, not one by
        // one.
        EXPECT_EQ(warnings, Said(c.said)) << c.others;
    }
}

// The 21 characters cut from SecamRulesFile() are its head, "[Rules]" with its line end (9) and
// "NORMFLIP=1" with its own (12), so that the test can put another switch before the same section.
// Other tests here cut it the same way and depend on that head too.
TEST_F(LoadRules, ARuleIsNamedAsItsSectionIsSpelled) {
    // The [Rules] key as a user typed it, the section as the program writes it.
    dir.Write("busrules.ini", "[Rules]\r\nnormflip=1\r\n" + SecamRulesFile().substr(21));
    t.Add("normflip", 0x88, {{0x01, 0x01, 0xF8, 0x06}});  // loaded before under the user's spelling
    ASSERT_TRUE(Load());
    EXPECT_EQ(t.block->RuleCount, 1);
    // Find tells upper from lower case, so these two lines show which spelling was stored: index 1
    // for the section's, 0 for the one in the switch.
    EXPECT_EQ(t.table.Find(Ascii("NORMFLIP")), 1);
    EXPECT_EQ(t.table.Find(Ascii("normflip")), 0);
}

TEST_F(LoadRules, ABrokenOrMissingFileLoadsNothing) {
    // No file has been written yet: a missing file counts as read and gives an empty list, not a
    // failure.
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Load()->empty());
    std::string binary(10000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) {
        // As 31 is odd, i * 31 modulo 256 runs through all 256 byte values, so the file has NULs,
        // line feeds and brackets in it, over and over.
        binary[i] = static_cast<char>(i * 31);
    }
    dir.Write("busrules.ini", binary);
    const auto loaded = Load();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->empty());
    EXPECT_EQ(t.block->RuleCount, 0);
}

// Whatever stands where the rules file should be and is none, none of it
// is loaded, and the words say what it is.
TEST_F(LoadRules, WhatIsNoRulesFileIsRefusedInWords) {
    const std::filesystem::path file = dir.Path() / "busrules.ini";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "it is a FIFO, not a file"},
        {"a device", [&] { std::filesystem::create_symlink("/dev/null", file); },
         "it is a device, not a file"},
        {"a directory", [&] { std::filesystem::create_directory(file); }, "it is a directory"},
        // Sparse: the rule at its start is not loaded either.
        {"a file of 16 MB and a byte",
         [&] {
             dir.Write("busrules.ini", SecamRulesFile());
             std::filesystem::resize_file(file, 16 * 1024 * 1024 + 1);
         },
         "it is larger than 16 MB, more than any rules or settings file holds, and none of it "
         "is read"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(file);
        c.make();
        testing_support::CapturedStderr captured;
        EXPECT_FALSE(Load()) << c.what;
        const std::string said = captured.Take();
        EXPECT_EQ(said, Said("cannot read " + file.string() + ": " + c.said)) << c.what;
        EXPECT_EQ(t.block->RuleCount, 0) << c.what;
    }
    // At 16 MB it is read, to its last byte: 16,777,216 is no more than 16 MB.
    dir.Write("busrules.ini", SecamRulesFile() + std::string(16 * 1024 * 1024 - 500, ';'));
    testing_support::CapturedStderr captured;
    EXPECT_EQ(Load()->size(), 1u);
    captured.Take();
    const std::string rule = SecamRulesFile();
    dir.Write(
        "busrules.ini",
        std::string(";") + std::string(16 * 1024 * 1024 - rule.size() - 3, ';') + "\r\n" + rule);
    ASSERT_EQ(std::filesystem::file_size(file), 16u * 1024 * 1024);
    testing_support::CapturedStderr exact;
    EXPECT_EQ(Load()->size(), 1u);
    EXPECT_EQ(exact.Take().find("larger"), std::string::npos);
}

// A rule that the reader passes over is not dropped without a word: a
// switch under [Rules] that is no number (a NUL in it), and a line longer
// than the reader looks at (a name of 5,000 bytes).
TEST_F(LoadRules, RulesThatTheReaderPassesOverAreNamed) {
    // Longer than the 4096 bytes that the reader takes of a line. The name stands in two lines,
    // the switch and the section header, and both are reported.
    const std::string longName(5000, 'N');
    // The NUL is added as a char of its own: inside the literal it would end the string when
    // std::string is built from it.
    dir.Write("busrules.ini", std::string("[Rules]\r\nNUL=1") + '\0' + "\r\n" + longName +
                                  "=1\r\nNORMFLIP=1\r\n" + SecamRulesFile().substr(21) + "[" +
                                  longName + "]\r\nWatchPort=88\r\n");
    testing_support::CapturedStderr captured;
    const auto loaded = Load();
    const std::string said = captured.Take();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 1u);  // NORMFLIP
    EXPECT_NE(said.find("rule \"NUL\" in busrules.ini: its value under [Rules], \"1\\x00\", is "
                        "not a number; skipped"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("line 3 of busrules.ini is longer than 4096 bytes"), std::string::npos)
        << said.substr(0, 500);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3)  // both long lines too
        << said.substr(0, 500);
}

TEST_F(LoadRules, AFileThatCannotBeReadSaysWhy) {
    // A directory in the file's place cannot be read by root either, so this half of the test
    // holds for any user.
    std::filesystem::create_directory(dir.Path() / "busrules.ini");
    testing_support::CapturedStderr captured;
    EXPECT_FALSE(Load());
    const std::string warnings = captured.Take();
    EXPECT_NE(warnings.find("cannot read " + (dir.Path() / "busrules.ini").string()),
              std::string::npos)
        << warnings;
    if (geteuid() != 0) {  // root reads whatever the mode says
        // The directory has to go before a file of that name can be written.
        std::filesystem::remove(dir.Path() / "busrules.ini");
        dir.Write("busrules.ini", SecamRulesFile());
        std::filesystem::permissions(dir.Path() / "busrules.ini", std::filesystem::perms::none);
        testing_support::CapturedStderr captured;
        EXPECT_FALSE(Load());
        EXPECT_NE(captured.Take().find("Permission denied"), std::string::npos);
    }
    EXPECT_EQ(t.block->RuleCount, 0);
}

// The library as the first program after boot loads it.
class BlockCreation : public ::testing::Test {
  protected:
    // Removes the object that the test's libraries shared under `name`; those are locals of the
    // test body and are gone by then.
    ~BlockCreation() override { testing_support::RemoveSharedObjects(name); }
    // Reads a register through the library as a program would: one byte written, the register
    // number, and one byte read. The status is dropped, so a read that stores nothing shows up as
    // 0.
    std::uint8_t Get(cardi2c::Library& library, std::uint8_t reg) {
        std::uint8_t value = 0;
        library.Access({0, 0x88, 0, 1, 1, &reg, &value});
        return value;
    }

    TempDir dir;
    // A name of its own for each test gives each one a new block, which the tests of the first
    // load depend on.
    std::string name = testing_support::UniqueShmName();
};

TEST_F(BlockCreation, ANewBlockStartsWithThePersistentRulesApplied) {
    dir.Write("busrules.ini", SecamRulesFile());
    cardi2c::Library library(name, "sim", dir.Path());
    ASSERT_NE(library.Block(), nullptr);
    EXPECT_EQ(library.Block()->RuleCount, 1);
    EXPECT_EQ(Get(library, 0x01), 0x06);  // power-on PAL, then the SECAM rule
    EXPECT_EQ(Get(library, 0x19), 0xA0);
    // A program that writes PAL now gets SECAM: the rule holds.
    const std::uint8_t pal[2] = {0x01, 0x03};
    EXPECT_EQ(library.Access({0, 0x88, 0, 2, 0, pal, nullptr}), 0);
    // The rule turns the 0x03 into 0x06 on its way to the device, so the change has to be made in
    // a copy.
    EXPECT_EQ(pal[1], 0x03);  // the caller's bytes stay its own
    EXPECT_EQ(Get(library, 0x01), 0x06);
    // Only the block's maker loads the file.
    cardi2c::Library second(name, "sim", dir.Path());
    EXPECT_EQ(second.Block()->RuleCount, 1);
}

// ApplyPersistentRules returns the number of rules applied, and reads the file anew at each call
// after the first load. Two calls in a row return 1 each and leave one rule, since the second
// takes the place of the first.
TEST_F(BlockCreation, ApplyOnDemandReplacesTheSharedRuleOfTheName) {
    cardi2c::Library library(name, "sim", dir.Path());
    EXPECT_EQ(library.Block()->RuleCount, 0);
    dir.Write("busrules.ini", SecamRulesFile());
    EXPECT_EQ(library.ApplyPersistentRules(), 1);
    EXPECT_EQ(library.ApplyPersistentRules(), 1);
    EXPECT_EQ(library.Block()->RuleCount, 1);
    EXPECT_EQ(Get(library, 0x01), 0x06);
    ASSERT_TRUE(library.Reset());
    EXPECT_EQ(library.Block()->RuleCount, 1);  // as at boot: the persistent rules only
    std::filesystem::remove(dir.Path() / "busrules.ini");
    // With the file gone, Reset leaves no rule, and register 0x01 is back at its power-on 0x03:
    // the reset covers the device's registers as well as the table.
    ASSERT_TRUE(library.Reset());
    EXPECT_EQ(library.Block()->RuleCount, 0);
    EXPECT_EQ(Get(library, 0x01), 0x03);
}

TEST_F(BlockCreation, EveryRuleIsAppliedAsLoadedWhateverMovesInTheTable) {
    // Loading OTHER moves NORMFLIP down a slot: the apply must still be
    // NORMFLIP's, once, and OTHER's, once.
    dir.Write("busrules.ini", "[Rules]\r\nNORMFLIP=1\r\nOTHER=1\r\n" + SecamRulesFile().substr(21) +
                                  "[OTHER]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\n"
                                  "WatchRegs= 30\r\nReg1=30 30 00 01\r\n");
    // From the second round on the table holds NORMFLIP, OTHER. Loading NORMFLIP makes that OTHER,
    // NORMFLIP, and loading OTHER turns it back, so an index remembered from the first step points
    // to the wrong rule after the second.
    cardi2c::Library library(name, "sim", dir.Path());
    for (int round = 0; round < 3; ++round) {
        // Both registers are set back in each round, so that a value left from the round before
        // cannot pass for a new apply.
        ASSERT_TRUE(library.Poke(0x01, 0x03));
        ASSERT_TRUE(library.Poke(0x30, 0x00));
        EXPECT_EQ(library.ApplyPersistentRules(), 2);
        EXPECT_EQ(Get(library, 0x01), 0x06) << round;
        EXPECT_EQ(Get(library, 0x30), 0x01) << round;
        EXPECT_EQ(library.Block()->RuleCount, 2);
    }
}

TEST_F(BlockCreation, ApplyingARuleChangesOnlyTheRegistersItWatches) {
    dir.Write("busrules.ini",
              "[Rules]\nR=1\n[R]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs= 01\n"
              "Reg1=01 01 F8 06\nReg2=20 20 00 55\n");
    cardi2c::Library library(name, "sim", dir.Path());
    EXPECT_EQ(library.ApplyPersistentRules(), 1);
    EXPECT_EQ(Get(library, 0x01), 0x06);
    EXPECT_EQ(Get(library, 0x20), 0x00);  // not watched: as on a write, left alone
    // The entry for 0x20 would make 0x55 of this write as well; 0x11 comes through because the
    // register is not in WatchRegs.
    const std::uint8_t write[2] = {0x20, 0x11};
    EXPECT_EQ(library.Access({0, 0x88, 0, 2, 0, write, nullptr}), 0);
    EXPECT_EQ(Get(library, 0x20), 0x11);
}

TEST_F(BlockCreation, AnApplyOnANewBlockLoadsTheRulesOnce) {
    // BAD gives one warning for each reading of the file, so the number of lines on stderr tells
    // how often it was read. Cutting 7 characters drops "[Rules]" alone and keeps the NORMFLIP
    // switch.
    dir.Write("busrules.ini",
              "[Rules]\r\nBAD=1\r\n" + SecamRulesFile().substr(7) + "[BAD]\r\nWatchPort=zz\r\n");
    testing_support::CapturedStderr captured;
    cardi2c::Library library(name, "sim", dir.Path());
    EXPECT_EQ(library.ApplyPersistentRules(), 1);
    const std::string warnings = captured.Take();
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    EXPECT_EQ(library.Block()->RuleCount, 1);
    testing_support::CapturedStderr capturedReset;
    // The first block has its rules already; a second name is needed for a Reset that meets a new
    // block.
    cardi2c::Library other(testing_support::UniqueShmName(), "sim", dir.Path());
    EXPECT_TRUE(other.Reset());
    const std::string afterReset = capturedReset.Take();
    EXPECT_EQ(std::count(afterReset.begin(), afterReset.end(), '\n'), 1) << afterReset;
    // The fixture cleans up `name` alone, so this object has to be removed here.
    testing_support::RemoveSharedObjects(other.SharedName());
}

// A program of several threads: applies and transactions at once on a block
// made here, whose rules are still to be put in. (ThreadSanitizer watches
// the library's own state.)
TEST_F(BlockCreation, ThreadsThatApplyAndTransferAtOnceLoadTheRulesWhole) {
    dir.Write("busrules.ini", SecamRulesFile());
    cardi2c::Library library(name, "sim", dir.Path());
    std::atomic<int> wrongApplies{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value, as the loop changes it while the threads run. Even threads
        // apply and odd ones read, 200 times each.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2 == 0) {
                    // Adds 1 for each apply that did not return 1. The counter is atomic because
                    // two threads add to it.
                    wrongApplies += library.ApplyPersistentRules() != 1;
                } else {
                    Get(library, 0x01);
                }
            }
        });
    }
    // The threads use `library` and the counter by reference, so they have to end before the
    // results are read and the library goes.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrongApplies, 0);
    EXPECT_EQ(library.Block()->RuleCount, 1);
    EXPECT_EQ(Get(library, 0x01), 0x06);
}

// A rules file that is there but cannot be read gives kUnreadableRules, not a count of 0, which
// would look like a file without rules.
TEST_F(BlockCreation, AnUnreadableRulesFileFailsTheApply) {
    std::filesystem::create_directory(dir.Path() / "busrules.ini");
    testing_support::CapturedStderr captured;
    cardi2c::Library library(name, "sim", dir.Path());
    EXPECT_EQ(library.ApplyPersistentRules(), cardi2c::Library::kUnreadableRules);
    EXPECT_EQ(library.ApplyPersistentRules(), cardi2c::Library::kUnreadableRules);
    const std::string warnings = captured.Take();
    EXPECT_NE(warnings.find("cannot read"), std::string::npos);
    // Two lines for a new library and two applies: the first load and the first apply share one
    // reading, and the second apply tries the file again.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2) << warnings;
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/rules_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using base::Ascii;
namespace rules_file = common::rules_file;

// The watch keys of a rule that reads; a case puts its own keys before them
// (the first key of a name is the one read).
const std::string kWatch = "WatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs= 01\n";

// Parses the keys as one section named R and hands that section to ReadRule. The header is
// prepended here, so Find has a section to return even when a case adds no keys, and why receives
// the reason when the result is empty.
std::optional<rules_file::FileRule> Read(const std::string& keys, std::string& why) {
    const common::ProfileText text = common::ProfileText::Parse("[R]\n" + keys);
    return rules_file::ReadRule(*text.Find("R"), why);
}

// A word of the file is one to four hexadecimal digits, nothing else; a
// register is a word up to FF.
TEST(RulesFile, WordsAreOneToFourHexadecimalDigitsAndRegistersGoUpToFF) {
    // The port stands for the outcome of the whole row. A row that sets a mask or registers leaves
    // WatchPort to kWatch, so an accepted one expects 0x88: with "WatchRegs= 00FF" the port still
    // comes from the appended keys.
    const struct {
        const char* name;
        std::string keys;
        std::optional<std::uint16_t> port;  // nullopt: the rule is refused
        // Left empty in the accepted rows, where it is not compared.
        const char* why;                    // the start of the refusal
    } cases[] = {
        {"two digits", "WatchPort=88\n", 0x88, ""},
        {"one digit", "WatchPort=8\n", 0x08, ""},
        {"four digits", "WatchPort=FFFF\n", 0xFFFF, ""},
        {"lower case", "WatchPort=beef\n", 0xBEEF, ""},
        {"leading zeros", "WatchPort=0088\n", 0x88, ""},
        {"five digits", "WatchPort=10088\n", std::nullopt, "WatchPort=10088 is not a hexadecimal"},
        {"a prefix", "WatchPort=0x88\n", std::nullopt, "WatchPort=0x88 is not"},
        {"a sign", "WatchPort=-1\n", std::nullopt, "WatchPort=-1 is not"},
        {"empty", "WatchPort=\n", std::nullopt, "WatchPort is missing or empty"},
        {"not hexadecimal", "WatchPort=8G\n", std::nullopt, "WatchPort=8G is not"},
        {"a mask of five digits", "WatchMask=00000\n", std::nullopt, "WatchMask=00000 is not"},
        {"a value of five digits", "WatchValue=10000\n", std::nullopt, "WatchValue=10000 is not"},
        {"register FF", "WatchRegs= FF\n", 0x88, ""},
        {"register FF in four digits", "WatchRegs= 00FF\n", 0x88, ""},
        {"register 100", "WatchRegs= 01 100\n", std::nullopt,
         "WatchRegs=01 100 names a register above FF"},
        {"register FFFF", "WatchRegs= FFFF\n", std::nullopt, "WatchRegs=FFFF names a register"},
        {"register of five digits", "WatchRegs= 000FF\n", std::nullopt,
         "WatchRegs=000FF is not a list of hexadecimal registers"},
        {"no registers", "WatchRegs=\n", 0x88, ""},
    };
    for (const auto& c : cases) {
        std::string why;
        // The keys of a row end in a newline, so kWatch begins on a line of its own. In the row
        // "empty" the text holds WatchPort= and later WatchPort=88; the first counts, so the later
        // 88 does not fill in for it and the rule is refused.
        const auto rule = Read(c.keys + kWatch, why);
        // Ends the test when result and expectation disagree, so *c.port below is read only when
        // it holds a value.
        ASSERT_EQ(rule.has_value(), c.port.has_value()) << c.name << ": " << why;
        if (rule) {
            EXPECT_EQ(rule->Port, *c.port) << c.name;
        } else {
            // The refusal quotes the value without its leading blank: " 01 100" in the file
            // appears as WatchRegs=01 100.
            EXPECT_TRUE(why.starts_with(c.why)) << c.name << ": " << why;
        }
    }
}

TEST(RulesFile, WatchedRegistersAreReadWhateverTheBlanks) {
    const struct {
        const char* name;
        const char* value;
        // Compared as a set, so a repeat drops out: " 01 01" equals {0x01}.
        base::RegisterSet registers;
    } cases[] = {
        {"as written", " 01 0B 19", {0x01, 0x0B, 0x19}},
        {"tabs", "\t01\t0B\t\t19\t", {0x01, 0x0B, 0x19}},
        {"one", "19", {0x19}},
        {"the ends", " 00 FF", {0x00, 0xFF}},
        {"twice", " 01 01", {0x01}},
    };
    for (const auto& c : cases) {
        std::string why;
        // The value goes in unchanged and ahead of the WatchRegs= 01 in kWatch, which would
        // otherwise be the one read.
        const auto rule = Read(std::string("WatchRegs=") + c.value + "\n" + kWatch, why);
        ASSERT_TRUE(rule) << c.name << ": " << why;
        EXPECT_EQ(rule->Registers, c.registers) << c.name;
    }
}

// An entry is exactly four words: RegA, RegB, AndMask and OrValue.
TEST(RulesFile, EntriesAreFourWordsEachFromReg1UpToTheFirstGap) {
    // An empty vector is an accepted rule without entries, not a refusal. In "up to the gap" Reg1
    // and Reg2 are read, Reg3 is missing, so Reg4 is left out and two entries remain. A malformed
    // entry refuses the whole rule, even after a good Reg1.
    const struct {
        const char* name;
        std::string keys;
        std::optional<std::vector<RuleEntry>> entries;  // nullopt: the rule is refused
    } cases[] = {
        {"one", "Reg1=01 02 F8 06\n", std::vector<RuleEntry>{{0x01, 0x02, 0xF8, 0x06}}},
        {"words of four digits", "Reg1=0001 FFFF 00F8 0006\n",
         std::vector<RuleEntry>{{0x01, 0xFFFF, 0xF8, 0x06}}},
        {"tabs between", "Reg1=\t01\t02 F8  06\n",
         std::vector<RuleEntry>{{0x01, 0x02, 0xF8, 0x06}}},
        {"three words", "Reg1=01 02 F8\n", std::nullopt},
        {"five words", "Reg1=01 02 F8 06 07\n", std::nullopt},
        {"a word of five digits", "Reg1=01 02 F8 00006\n", std::nullopt},
        {"a bad second entry", "Reg1=01 02 F8 06\nReg2=01\n", std::nullopt},
        {"none", "", std::vector<RuleEntry>{}},
        {"from Reg1 on", "Reg2=01 02 F8 06\n", std::vector<RuleEntry>{}},
        {"up to the gap", "Reg1=01 01 00 01\nReg2=02 02 00 02\nReg4=04 04 00 04\n",
         std::vector<RuleEntry>{{0x01, 0x01, 0x00, 0x01}, {0x02, 0x02, 0x00, 0x02}}},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto rule = Read(c.keys + kWatch, why);
        ASSERT_EQ(rule.has_value(), c.entries.has_value()) << c.name << ": " << why;
        // Pins the phrase these refusals share, then moves on, since a refused rule has no entries
        // to compare.
        if (!rule) {
            EXPECT_NE(why.find("is not four hexadecimal words"), std::string::npos) << why;
            continue;
        }
        // The sizes must agree before the loop, which indexes both lists by the length of the
        // expected one.
        ASSERT_EQ(rule->Entries.size(), c.entries->size()) << c.name;
        for (std::size_t i = 0; i < c.entries->size(); ++i) {
            const RuleEntry& got = rule->Entries[i];
            const RuleEntry& want = (*c.entries)[i];
            // Adding 1 turns the index into the number in the key, so index 0 is reported as entry
            // 1, which is Reg1.
            EXPECT_EQ(got.RegA, want.RegA) << c.name << ", entry " << i + 1;
            EXPECT_EQ(got.RegB, want.RegB) << c.name << ", entry " << i + 1;
            EXPECT_EQ(got.AndMask, want.AndMask) << c.name << ", entry " << i + 1;
            EXPECT_EQ(got.OrValue, want.OrValue) << c.name << ", entry " << i + 1;
        }
    }
}

TEST(RulesFile, EntryKeysReachReg99AndNoFurther) {
    std::string keys;
    // Runs one past the last key that is read. RegA carries the entry's number in hexadecimal, so
    // entry 99 is Reg99=63 00 00 00 and entry 100 is Reg100=64 00 00 00.
    for (int n = 1; n <= 100; ++n) {
        keys += std::string(rules_file::EntryKey(n).Bytes()) + "=" +
                std::string(rules_file::WordValue(static_cast<std::uint16_t>(n)).Bytes()) +
                " 00 00 00\n";
    }
    std::string why;
    const auto rule = Read(keys + kWatch, why);
    ASSERT_TRUE(rule) << why;
    // Reg100 is ignored, not refused: the rule is still read, and its last entry is the one with
    // 0x63, which is 99.
    ASSERT_EQ(rule->Entries.size(), 99u);
    EXPECT_EQ(rule->Entries.front().RegA, 1);
    EXPECT_EQ(rule->Entries.back().RegA, 0x63);
}

// What the program writes, the library reads back as it was.
TEST(RulesFile, ValuesAreWrittenAsTheyAreRead) {
    EXPECT_EQ(rules_file::EntryKey(1), Ascii("Reg1"));
    EXPECT_EQ(rules_file::EntryKey(99), Ascii("Reg99"));
    // A word is written as its low byte in two digits, so 0x1234 loses its 12, although ReadRule
    // takes up to four digits. A word up to FF is read back unchanged.
    EXPECT_EQ(rules_file::WordValue(0x1234), Ascii("34"));
    // An empty set gives an empty value, which ReadRule accepts.
    EXPECT_EQ(rules_file::WatchRegsValue({}), Ascii(""));
    EXPECT_EQ(rules_file::WatchRegsValue({0x01, 0x0B, 0x19}), Ascii(" 01 0B 19"));
    // Registers come out in ascending order, whatever order they were given in.
    EXPECT_EQ(rules_file::WatchRegsValue({0xFF, 0x00, 0x80}), Ascii(" 00 80 FF"));
    EXPECT_EQ(rules_file::EntryValue({0x01, 0x02, 0x1F8, 0x06}), Ascii("01 02 F8 06"));
    base::RegisterSet every;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256.
    for (int r = 0; r < 256; ++r) {
        every.Include(static_cast<std::uint8_t>(r));
    }
    // 256 registers would need 768 characters. As 255 is a multiple of 3, the cut falls between
    // two registers, and the last one kept is number 84, or 0x54.
    const base::String all = rules_file::WatchRegsValue(every);
    EXPECT_EQ(all.Length(), 255u);  // 85 registers of 3 characters; the rest is cut
    EXPECT_TRUE(all.Bytes().ends_with(" 53 54")) << all.Bytes();
}

// Which names [Rules] marks as present: a number that is not 0, the first
// key of a name (whatever its case) counting, in file order.
TEST(RulesFile, PresentRulesAreTheFirstKeysOfANameThatAreNotZero) {
    // The first key settles absence as well as presence: A=0 then A=1 gives nothing. Negative and
    // 0x numbers count as not zero, while yes and an empty value count as absent. When spellings
    // differ, the first is returned.
    const struct {
        const char* name;
        const char* rules;
        std::vector<std::string> present;
    } cases[] = {
        {"one", "A=1\n", {"A"}},
        {"zero", "A=0\n", {}},
        {"empty", "A=\n", {}},
        {"not a number", "A=yes\n", {}},
        {"another number", "A=2\nB=-1\nC=0x10\n", {"A", "B", "C"}},
        {"in file order", "B=1\nA=1\n", {"B", "A"}},
        {"the first of two holds, absent", "A=0\nA=1\n", {}},
        {"the first of two holds, present", "A=1\nA=0\n", {"A"}},
        {"a name twice is one", "A=1\nA=1\n", {"A"}},
        {"a name twice in two cases is one", "A=1\na=1\n", {"A"}},
    };
    for (const auto& c : cases) {
        const auto text = common::ProfileText::Parse(std::string("[Rules]\n") + c.rules);
        EXPECT_EQ(rules_file::PresentRules(text), c.present) << c.name;
    }
    // Without a [Rules] section the list is empty; keys under another section do not count.
    EXPECT_TRUE(rules_file::PresentRules(common::ProfileText::Parse("[Other]\nA=1\n")).empty());
}

TEST(RulesFile, IsPresentReadsTheSwitchUnderRules) {
    const struct {
        const char* name;
        const char* file;
        bool present;
    } cases[] = {
        {"on", "[Rules]\nNORMFLIP=1\n", true},
        {"off", "[Rules]\nNORMFLIP=0\n", false},
        {"deleted", "[Rules]\nNORMFLIP=\n", false},
        {"missing", "[Rules]\nOTHER=1\n", false},
        {"no section", "", false},
        {"another number", "[Rules]\nNORMFLIP=7\n", true},
    };
    for (const auto& c : cases) {
        // IsPresent reads through a ProfileFile, not parsed text, so a case needs a real file. The
        // directory is declared first and so outlives the file object that reads from it.
        const testing_support::TempDir dir;
        dir.Write("busrules.ini", c.file);
        const common::ProfileFile file(common::Profiles(dir.Path()), "busrules.ini");
        EXPECT_EQ(rules_file::IsPresent(file, Ascii("NORMFLIP")), c.present) << c.name;
    }
}

}  // namespace

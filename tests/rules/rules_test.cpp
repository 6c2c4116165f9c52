// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "rules/rules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/library_link.h"
#include "base/hex.h"
#include "common/shared_rules.h"
#include "support/fakes.h"
#include "support/recording_profiles.h"
#include "support/temp_dir.h"

namespace {

using base::Ascii;
using base::String;
using testing_support::FakeBusEntry;
using testing_support::ProfileCall;
using testing_support::ReadFile;
using testing_support::RecordingMessageBoxes;
using testing_support::RecordingProfiles;
using testing_support::TempDir;

// Listed out in ascending order these registers read " 01 0B 19", with a blank before each number;
// the expected WatchRegs strings below rest on that.
const base::RegisterSet kWatched{0x01, 0x0B, 0x19};
const String kName = Ascii("NORMFLIP");

// Builds the whole path from rules down to storage on fakes. Persistent rules end up in
// busrules.ini in a temporary directory, with the writes recorded by `profiles`; shared rules end
// up in `block`, which `entry` hands out under its counted lock. The registry ties the id of a
// persistent rule to its name and number of entries. Members are initialised in the order they are
// declared, so `link` and `rules` must stay below the objects they are constructed from.
class RulesTest : public ::testing::Test {
  protected:
    RulesTest() {
        // The block has to be in place before Link() runs. Tests that take it away set entry.block
        // to null and then call Link() again.
        entry.block = block.get();
        block->Version = 2;
        Link();
    }

    void Link() { link.LinkLibrary(); }
    std::filesystem::path File() const { return dir.Path() / "busrules.ini"; }
    std::string Contents() const { return ReadFile(File()); }
    // The entries go in as 01, 19, 0B, not sorted by register: they are numbered in the order of
    // the calls, so 0x0B becomes Reg3 in the file or Entries[2] in the table. The id from AddRule
    // decides which of the two places the entries go to.
    void AddSecamRule(bool persistent) {
        const rules::RuleId id = rules.AddRule(persistent, kName, 0x88, kWatched, 0, 0);
        rules.AddRuleEntry(id, 0x01, 0x01, 0xF8, 0x06);
        rules.AddRuleEntry(id, 0x19, 0x19, 0x00, 0xA0);
        rules.AddRuleEntry(id, 0x0B, 0x0B, 0xFC, 0x00);
    }
    common::SharedRuleTable Table() { return common::SharedRuleTable(*block); }

    TempDir dir;
    RecordingProfiles profiles{dir.Path()};
    FakeBusEntry entry;
    RecordingMessageBoxes boxes;
    // make_unique value-initialises the block, so the rule table starts out empty, with RuleCount
    // 0.
    std::unique_ptr<SharedBlock> block = std::make_unique<SharedBlock>();
    app::Language language{profiles, [] { return 1; }, ""};
    rules::RuleRegistry registry;
    app::LibraryLink link{entry, language, boxes, registry, "https://example.org"};
    rules::Rules rules{link, registry, profiles};
};

// An add begins by wiping what an earlier rule of the same name may have left: the section is
// erased and the name under [Rules] emptied. Then the name is set to 1 and the section written
// afresh, four watch values first and one Reg key per entry after them.
TEST_F(RulesTest, SecamOnStartupMakesTenProfileCallsInOrderAndThisFile) {
    AddSecamRule(true);
    const std::vector<ProfileCall> expected = {
        {"NORMFLIP", "*", ""},
        {"Rules", "NORMFLIP", ""},
        {"Rules", "NORMFLIP", "1"},
        {"NORMFLIP", "WatchPort", "88"},
        {"NORMFLIP", "WatchMask", "00"},
        {"NORMFLIP", "WatchValue", "00"},
        {"NORMFLIP", "WatchRegs", " 01 0B 19"},
        {"NORMFLIP", "Reg1", "01 01 F8 06"},
        {"NORMFLIP", "Reg2", "19 19 00 A0"},
        {"NORMFLIP", "Reg3", "0B 0B FC 00"},
    };
    EXPECT_EQ(profiles.calls, expected);
    EXPECT_EQ(Contents(), testing_support::SecamRulesFile());
    EXPECT_EQ(registry.Entry(1).Name, kName);
    EXPECT_EQ(registry.Entry(1).ID, 1);
    EXPECT_EQ(registry.Entry(1).RegCount, 3);
    EXPECT_EQ(profiles.opened, profiles.released);
    EXPECT_EQ(block->RuleCount, 0);  // the shared table is not touched

    // Deleting erases the rule's section but keeps its name under [Rules] with an empty value, and
    // frees the registry slot, which an ID of 0 shows.
    rules.DeleteRule(true, kName);
    EXPECT_EQ(Contents(), "[Rules]\r\nNORMFLIP=\r\n");
    EXPECT_EQ(registry.Entry(1).ID, 0);
}

TEST_F(RulesTest, OtherSectionsBeforeAndAfterComeThroughUnchanged) {
    const std::string before = "; card rules\n[Before]\nx = 1\n\n";
    const std::string after = "[After]\ny=2\n";
    // Reg7=junk stands for an entry of an older, longer rule. It would survive if the add merely
    // overwrote keys, so its absence below shows that the section was erased first.
    dir.Write("busrules.ini",
              before + "[Rules]\nOTHER=1\nNORMFLIP=1\n[NORMFLIP]\nReg7=junk\n" + after);
    AddSecamRule(true);
    // The name keeps its line under [Rules], while the erased section comes back at the end of the
    // file, behind [After]. New lines end in \n here because the file already does; a file started
    // from nothing gets \r\n.
    EXPECT_EQ(Contents(), before + "[Rules]\nOTHER=1\nNORMFLIP=1\n" + after +
                              "[NORMFLIP]\nWatchPort=88\nWatchMask=00\nWatchValue=00\n"
                              "WatchRegs= 01 0B 19\nReg1=01 01 F8 06\nReg2=19 19 00 A0\n"
                              "Reg3=0B 0B FC 00\n");
}

TEST_F(RulesTest, TheSharedRuleGoesToTheTable) {
    AddSecamRule(false);
    EXPECT_TRUE(profiles.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(File()));
    ASSERT_EQ(block->RuleCount, 1);
    // The unary plus turns the field into a temporary int, so the macro binds its reference to
    // that value and not to the field inside the block, and a byte would print as a number.
    EXPECT_EQ(+block->RuleTable[0].EntryCount, 3);
    EXPECT_EQ(+block->RuleTable[0].Entries[2].AndMask, 0xFC);
    EXPECT_TRUE(rules.RuleExists(false, kName));
    EXPECT_FALSE(rules.RuleExists(true, kName));
    // Again: the old rule of the name goes first.
    AddSecamRule(false);
    EXPECT_EQ(block->RuleCount, 1);
    rules.DeleteRule(false, kName);
    EXPECT_EQ(block->RuleCount, 0);
}

TEST_F(RulesTest, ASharedRuleWrittenInOneStepIsTheRuleAndItsEntries) {
    const RuleEntry secam[] = {
        {0x01, 0x01, 0xF8, 0x06}, {0x19, 0x19, 0x00, 0xA0}, {0x0B, 0x0B, 0xFC, 0x00}};
    auto steps = std::make_unique<SharedBlock>();
    for (SharedBlock* b : {block.get(), steps.get()}) {
        // The filler makes stray differences visible: a byte that one way of writing sets and the
        // other leaves alone shows up in the memcmp at the end. RuleCount must then be set back to
        // 0, or the filler would be taken for a number of rules.
        std::memset(b, 0xCC, sizeof(SharedBlock));
        b->RuleCount = 0;
        common::SharedRuleTable table(*b);
        table.AddSharedRule(kName, 0x90, kWatched, 0, 0);
        table.AddSharedRule(Ascii("OTHER"), 0x90, kWatched, 0, 0);
    }
    common::SharedRuleTable table(*steps);
    // Does by hand what PutSharedRule must do in one go. Deleting the first of two rules leaves
    // OTHER alone in the table, so the new rule is added behind it, at index 2, the value expected
    // from PutSharedRule below.
    table.DeleteSharedRule(kName);
    const std::int32_t index = table.AddSharedRule(kName, 0x88, kWatched, 0, 0);
    for (const RuleEntry& e : secam) {
        table.AddSharedEntry(index, e.RegA, e.RegB, e.AndMask, e.OrValue);
    }
    // The fake counts a hold in `outermost` when it is taken at depth 0, so nested holds do not
    // add to it. A rise of exactly one means that the lock was never let go between the delete and
    // the last entry, and no other program could see a half-written rule.
    const int outermost = entry.lock.outermost;
    EXPECT_EQ(rules.PutSharedRule(kName, 0x88, kWatched, 0, 0, secam), 2);
    EXPECT_EQ(entry.lock.outermost, outermost + 1);  // under one lock
    EXPECT_EQ(entry.lock.depth, 0);
    EXPECT_EQ(std::memcmp(block.get(), steps.get(), sizeof(SharedBlock)), 0);
    EXPECT_TRUE(profiles.calls.empty());
}

TEST_F(RulesTest, ASharedRuleWrittenInOneStepDropsThePersistentRegistration) {
    const RuleEntry pal[] = {{0x01, 0x01, 0xF8, 0x03}};
    rules.AddRule(true, kName, 0x88, kWatched, 0, 0);
    // A second persistent rule shows that the registration is dropped by name: slot 1 is cleared,
    // while KEPT stays in slot 2 with its id.
    rules.AddRule(true, Ascii("KEPT"), 0x88, kWatched, 0, 0);
    EXPECT_EQ(rules.PutSharedRule(kName, 0x88, kWatched, 0, 0, pal), 1);
    EXPECT_EQ(registry.Entry(1).ID, 0);
    EXPECT_EQ(registry.Entry(2).ID, 2);
    EXPECT_EQ(+block->RuleTable[0].EntryCount, 1);
}

TEST_F(RulesTest, ASharedRuleWrittenInOneStepNeedsABlock) {
    const RuleEntry pal[] = {{0x01, 0x01, 0xF8, 0x03}};
    entry.block = nullptr;
    Link();
    // The registration is written straight into the slot because AddRule registers nothing while
    // there is no block.
    registry.Entry(1) = rules::RegistryEntry{kName, 1, 0};
    EXPECT_EQ(rules.PutSharedRule(kName, 0x88, kWatched, 0, 0, pal), 0);
    EXPECT_EQ(registry.Entry(1).ID, 1);  // kept: nothing was put
    EXPECT_EQ(entry.lock.depth, 0);
}

// A persistent rule exists if its value under [Rules] reads as a whole number other than zero:
// decimal, negative, or hexadecimal after 0x, 0X or $. An empty value, which is what DeleteRule
// leaves, counts as absent, and so does a number with trailing text such as "1a".
TEST_F(RulesTest, WhichValuesUnderRulesCountAsPresent) {
    const struct {
        const char* value;
        bool present;
    } cases[] = {{"1", true},   {"2", true},  {"-1", true}, {"0x10", true}, {"0X10", true},
                 {"$10", true}, {"0", false}, {"", false},  {"abc", false}, {"1a", false}};
    for (const auto& c : cases) {
        dir.Write("busrules.ini", std::string("[Rules]\r\nNORMFLIP=") + c.value + "\r\n");
        EXPECT_EQ(rules.RuleExists(true, kName), c.present) << c.value;
    }
    std::filesystem::remove(File());
    EXPECT_FALSE(rules.RuleExists(true, kName));
}

// The file does not exist beforehand; the delete creates it just to hold the emptied name.
TEST_F(RulesTest, DeletingANameThatNeverExistedStillMarksItDeleted) {
    rules.DeleteRule(true, Ascii("GHOST"));
    EXPECT_EQ(Contents(), "[Rules]\r\nGHOST=\r\n");
    EXPECT_FALSE(rules.RuleExists(true, Ascii("GHOST")));
}

TEST_F(RulesTest, RegistryIdsAreTheLargestPlusOne) {
    EXPECT_EQ(rules.AddRule(true, Ascii("A"), 0x88, kWatched, 0, 0), 1);
    EXPECT_EQ(rules.AddRule(true, Ascii("B"), 0x88, kWatched, 0, 0), 2);
    // With B gone the largest id is 1, so C gets 2 again.
    rules.DeleteRule(true, Ascii("B"));
    EXPECT_EQ(rules.AddRule(true, Ascii("C"), 0x88, kWatched, 0, 0), 2);
    EXPECT_EQ(registry.Entry(2).Name, Ascii("C"));

    registry.Clear();
    EXPECT_EQ(rules.AddRule(true, Ascii("A"), 0x88, kWatched, 0, 0), 1);
    EXPECT_EQ(rules.AddRule(true, Ascii("B"), 0x88, kWatched, 0, 0), 2);
    // Here the id and the slot part ways: B still holds id 2, so C gets 3, but it moves into slot
    // 1, the one A left free. An id must therefore not be used as a slot number.
    rules.DeleteRule(true, Ascii("A"));
    EXPECT_EQ(rules.AddRule(true, Ascii("C"), 0x88, kWatched, 0, 0), 3);
    EXPECT_EQ(registry.Entry(1).Name, Ascii("C"));

    registry.Clear();
    EXPECT_EQ(rules.AddRule(true, kName, 0x88, kWatched, 0, 0), 1);
    // Adding the same name again drops its old registration before the new id is worked out, so
    // the id stays 1 and no second slot is taken.
    EXPECT_EQ(rules.AddRule(true, kName, 0x88, kWatched, 0, 0), 1);
}

TEST_F(RulesTest, ASharedAddOfANameDropsItsPersistentRegistration) {
    // This id is 1, the same number as the index of the first shared rule. An id is looked up in
    // the registry first and is taken as a table index when no registration has it.
    const rules::RuleId persistent = rules.AddRule(true, kName, 0x88, kWatched, 0, 0);
    rules.AddRule(false, kName, 0x88, kWatched, 0, 0);
    EXPECT_EQ(registry.Entry(1).ID, 0);
    // The old persistent id now goes to the shared table: index 1 there.
    rules.AddRuleEntry(persistent, 0x01, 0x01, 0xF8, 0x03);
    EXPECT_EQ(+block->RuleTable[0].EntryCount, 1);
    EXPECT_EQ(Contents().find("Reg1"), std::string::npos);
}

TEST_F(RulesTest, ValuesAreWrittenAsTheirLowBytes) {
    base::RegisterSet all;
    for (int r = 0; r < 256; ++r) {
        all.Include(static_cast<std::uint8_t>(r));
    }
    // Each argument has a high byte that must not reach the file: 0x1234 is written as 34, 0xABCD
    // as CD and the entry's 0xFFF8 as F8.
    const rules::RuleId id = rules.AddRule(true, Ascii("W"), 0x1234, all, 0xABCD, 0x00FF);
    rules.AddRuleEntry(id, 0x1201, 0x0101, 0xFFF8, 0x0306);
    const common::ProfileFile file(common::Profiles(dir.Path()), "busrules.ini");
    auto read = [&](const char* key) {
        // The default "?" tells a missing key from one that is present with an empty value.
        return std::string(file.ReadString(Ascii("W"), Ascii(key), Ascii("?")).Bytes());
    };
    EXPECT_EQ(read("WatchPort"), "34");
    EXPECT_EQ(read("WatchMask"), "CD");
    EXPECT_EQ(read("WatchValue"), "FF");
    EXPECT_EQ(read("Reg1"), "01 01 F8 06");
    std::string listed;
    for (int r = 0; r <= 0x54; ++r) {
        listed += (r ? " " : "") + std::string(base::Hex2(static_cast<std::uint16_t>(r)).Bytes());
    }
    // Each register takes a blank and two digits, so 00 to 54 make 85 * 3 = 255 characters and the
    // other registers are cut off. The blank in front is dropped on reading, which is why `listed`
    // starts without one.
    EXPECT_EQ(read("WatchRegs"), listed);  // 85 registers fill the 255 characters

    // An empty set still writes its WatchRegs key, with nothing after the equals sign.
    rules.AddRule(true, Ascii("E"), 0x88, base::RegisterSet(), 0, 0);
    EXPECT_NE(
        Contents().find("[E]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs=\r\n"),
        std::string::npos);
}

TEST_F(RulesTest, AnUnknownRuleIdGoesToTheSharedTable) {
    rules.AddRule(false, Ascii("S"), 0x88, kWatched, 0, 0);
    // None of these ids is registered, so they are taken as table indexes. The table holds one
    // rule, at index 1, and the others are out of its range and ignored.
    for (rules::RuleId id : {0, -1, 2, 7}) {
        rules.AddRuleEntry(id, 1, 1, 1, 1);
    }
    EXPECT_EQ(+block->RuleTable[0].EntryCount, 0);
    rules.AddRuleEntry(1, 1, 1, 1, 1);
    EXPECT_EQ(+block->RuleTable[0].EntryCount, 1);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(RulesTest, WithoutABlockNothingIsTouched) {
    entry.block = nullptr;
    Link();
    // The file does name the rule, so the false from RuleExists below comes from the missing block
    // and not from a missing entry.
    dir.Write("busrules.ini", "[Rules]\r\nNORMFLIP=1\r\n");
    EXPECT_EQ(rules.AddRule(true, kName, 0x88, kWatched, 0, 0), 0);
    rules.AddRuleEntry(1, 1, 1, 1, 1);
    rules.DeleteRule(true, kName);
    EXPECT_FALSE(rules.RuleExists(true, kName));
    EXPECT_FALSE(rules.RuleExists(false, kName));
    EXPECT_TRUE(profiles.calls.empty());
    EXPECT_EQ(Contents(), "[Rules]\r\nNORMFLIP=1\r\n");
    EXPECT_EQ(registry.Entry(1).ID, 0);
}

TEST_F(RulesTest, LongNamesReachTheFileCutTo127) {
    const String longName = String::FromBytes(std::string(130, 'L'));
    const std::string cut(127, 'L');
    const rules::RuleId id = rules.AddRule(true, longName, 0x88, kWatched, 0, 0);
    rules.AddRuleEntry(id, 1, 1, 1, 1);
    // The registry keeps the name at its full 130 characters; the cut happens on the way to the
    // file. Looking up and deleting by the long name work because they cut it the same way.
    EXPECT_EQ(registry.Entry(1).Name, longName);
    EXPECT_NE(Contents().find("[Rules]\r\n" + cut + "=1\r\n[" + cut + "]\r\n"), std::string::npos);
    EXPECT_NE(Contents().find("Reg1=01 01 01 01"), std::string::npos);
    EXPECT_TRUE(rules.RuleExists(true, longName));
    rules.DeleteRule(true, longName);
    EXPECT_EQ(Contents(), "[Rules]\r\n" + cut + "=\r\n");
}

TEST_F(RulesTest, AFullRegistryKeepsTheRulesEntriesOutOfTheSharedTable) {
    rules.AddRule(false, Ascii("S"), 0x88, kWatched, 0, 0);  // index 1 in the table
    for (int n = 1; n <= rules::RuleRegistry::kSize; ++n) {
        registry.Entry(n) = {Ascii("R") + base::Decimal(n), n, 0};
    }
    const rules::RuleId id = rules.AddRule(true, Ascii("Full"), 0x88, kWatched, 0, 0);
    // No slot is free, so there is no id to give, though the file has been written by then. The
    // caller gets 0, and an entry added under 0 must be dropped and not land in the unrelated
    // shared rule S.
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(rules.RuleExists(true, Ascii("Full")));  // written all the same
    rules.AddRuleEntry(id, 1, 1, 1, 1);
    EXPECT_EQ(+block->RuleTable[0].EntryCount, 0);
}

TEST_F(RulesTest, EntryKeysStopAtReg99) {
    const rules::RuleId id = rules.AddRule(true, Ascii("Many"), 0x88, kWatched, 0, 0);
    // The loop goes two entries past the last key. Numbers 100 and 101 are dropped: Reg99 still
    // holds 63, which is 99 in hexadecimal, and Reg1 still holds 01, so the numbering does not
    // wrap round either.
    for (int n = 1; n <= 101; ++n) {
        rules.AddRuleEntry(id, static_cast<std::uint16_t>(n), 0, 0, 0);
    }
    const common::ProfileFile file(common::Profiles(dir.Path()), "busrules.ini");
    EXPECT_EQ(file.ReadString(Ascii("Many"), Ascii("Reg99"), Ascii("?")).Bytes(), "63 00 00 00");
    EXPECT_EQ(file.ReadString(Ascii("Many"), Ascii("Reg1"), Ascii("?")).Bytes(), "01 00 00 00");
    const common::ProfileText text =
        common::ProfileText::Parse(testing_support::ReadFile(dir.Path() / "busrules.ini"));
    ASSERT_NE(text.Find("Many"), nullptr);
    // Four watch keys plus Reg1 to Reg99.
    EXPECT_EQ(text.Find("Many")->Keys.size(), 4u + 99u);
    EXPECT_EQ(block->RuleCount, 0);
}

TEST_F(RulesTest, AFailedWriteStopsTheOperationAndKeepsWhatWasDone) {
    AddSecamRule(true);
    std::filesystem::permissions(File(), std::filesystem::perms::owner_read);
    const std::string before = Contents();
    // Forgets the calls of the add above, so that the count below covers DeleteRule alone.
    profiles.calls.clear();
    EXPECT_THROW(rules.DeleteRule(true, kName), common::ProfileWriteError);
    EXPECT_EQ(profiles.calls.size(), 1u);  // the erase failed; nothing after it ran
    // The registration is cleared after the file has been written, so a write that throws leaves
    // the registry and the file agreeing that the rule is there.
    EXPECT_EQ(registry.Entry(1).ID, 1);    // not cleared
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(profiles.opened, profiles.released);

    // A failed entry leaves RegCount raised: the next entry takes the next number.
    std::filesystem::permissions(
        File(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const rules::RuleId id = rules.AddRule(true, Ascii("Gap"), 0x88, kWatched, 0, 0);
    std::filesystem::permissions(File(), std::filesystem::perms::owner_read);
    EXPECT_THROW(rules.AddRuleEntry(id, 1, 1, 1, 1), common::ProfileWriteError);
    std::filesystem::permissions(
        File(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The number was used up by the entry that failed, so this one becomes Reg2 and the file has
    // no Reg1.
    rules.AddRuleEntry(id, 2, 2, 2, 2);
    const common::ProfileFile file(common::Profiles(dir.Path()), "busrules.ini");
    EXPECT_EQ(file.ReadString(Ascii("Gap"), Ascii("Reg1"), Ascii("none")).Bytes(), "none");
    EXPECT_EQ(file.ReadString(Ascii("Gap"), Ascii("Reg2"), Ascii("none")).Bytes(), "02 02 02 02");
    EXPECT_EQ(profiles.opened, profiles.released);
}

TEST_F(RulesTest, AFailedPersistentAddReturnsNoRuleIdAndRegistersNothing) {
    dir.Write("busrules.ini", "[Rules]\r\n");
    std::filesystem::permissions(File(), std::filesystem::perms::owner_read);
    EXPECT_THROW(rules.AddRule(true, kName, 0x88, kWatched, 0, 0), common::ProfileWriteError);
    // The rule is registered once its writes have succeeded; an exception on the way leaves the
    // slot free and gives the caller no id.
    EXPECT_EQ(registry.Entry(1).ID, 0);
    EXPECT_EQ(Contents(), "[Rules]\r\n");
}

// The steps of "SECAM on startup" gathered into one write leave the bytes
// that the same steps leave one by one, on files of every shape: the same
// writes in the same order, through one accessor and one replacement.
TEST_F(RulesTest, InOneWriteTheStepsLeaveTheBytesTheyLeaveOneByOne) {
    const std::filesystem::path fixtures =
        std::filesystem::path(NORMFLIP_TEST_SOURCE_DIR) / "common" / "fixtures";
    for (const char* name : {"crlf", "lf", "bom", "duplicate", "nofinalnewline", "mixedcase",
                             "missing", "headingcomment", "eofmark", "mixedendings", "quoted"}) {
        for (const bool on : {true, false}) {
            TempDir together, apart;
            const std::filesystem::path input = fixtures / (std::string(name) + ".ini");
            for (const TempDir* d : {&together, &apart}) {
                // A name without a fixture file is not copied, so both directories start with no
                // busrules.ini at all.
                if (std::filesystem::exists(input)) {
                    std::filesystem::copy_file(input, d->Path() / "busrules.ini");
                }
            }
            RecordingProfiles togetherFiles(together.Path()), apartFiles(apart.Path());
            rules::RuleRegistry togetherRegistry, apartRegistry;
            // Both use the same link and so the same block, but each has its own registry and
            // directory, so neither run can affect what the other leaves behind.
            rules::Rules once{link, togetherRegistry, togetherFiles};
            rules::Rules oneByOne{link, apartRegistry, apartFiles};
            const auto steps = [&](rules::Rules& r) {
                if (!on) {
                    r.DeleteRule(true, kName);
                    return;
                }
                const rules::RuleId id = r.AddRule(true, kName, 0x88, kWatched, 0, 0);
                r.AddRuleEntry(id, 0x01, 0x01, 0xF8, 0x06);
                r.AddRuleEntry(id, 0x19, 0x19, 0x00, 0xA0);
                r.AddRuleEntry(id, 0x0B, 0x0B, 0xFC, 0x00);
            };
            once.InOneWrite([&] { steps(once); });
            steps(oneByOne);
            const std::string what = std::string(name) + (on ? ", set" : ", cleared");
            EXPECT_EQ(ReadFile(together.Path() / "busrules.ini"),
                      ReadFile(apart.Path() / "busrules.ini"))
                << what;
            EXPECT_EQ(togetherFiles.calls, apartFiles.calls) << what;
            EXPECT_EQ(togetherFiles.opened, 1) << what;
            EXPECT_EQ(togetherFiles.writtenOnce, 1) << what;
            EXPECT_EQ(togetherFiles.released, togetherFiles.opened) << what;
            // One by one, AddRule and the three AddRuleEntry calls open five accessors between
            // them, and a lone DeleteRule opens one. Gathered, both cases get by with one.
            EXPECT_EQ(apartFiles.opened, on ? 5 : 1) << what;
            EXPECT_EQ(togetherRegistry.Entry(1).ID, apartRegistry.Entry(1).ID) << what;
            EXPECT_EQ(togetherRegistry.Entry(1).RegCount, apartRegistry.Entry(1).RegCount) << what;
        }
    }
}

// A gathered write that fails writes nothing and leaves the registry as it
// was; one that fails at its first step skips the rest.
TEST_F(RulesTest, AFailedWriteInOneWriteWritesNothingAndRegistersNothing) {
    dir.Write("busrules.ini", "[Rules]\r\nOTHER=1\r\n");
    // Made read-only by its owner while the steps are gathered: the one
    // write at their end is refused.
    EXPECT_THROW(rules.InOneWrite([&] {
        AddSecamRule(true);
        std::filesystem::permissions(File(), std::filesystem::perms::owner_read);
    }),
                 common::ProfileWriteError);
    EXPECT_EQ(Contents(), "[Rules]\r\nOTHER=1\r\n");
    // The steps need the rule's id while they are being gathered, as the three Reg writes among
    // the ten calls show, so a registration made then has to be undone when the write is refused.
    EXPECT_EQ(registry.Entry(1).ID, 0);
    EXPECT_EQ(profiles.calls.size(), 10u);  // gathered, then refused whole
    EXPECT_EQ(profiles.opened, profiles.released);

    // UTF-16 text is never written over: the first step fails.
    std::filesystem::permissions(
        File(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The length is given because the text contains zero bytes: two bytes of byte order mark and
    // three characters of two bytes each make 8. Without it the string would end at the first
    // zero.
    const std::string utf16("\xFF\xFE[\0R\0]\0", 8);
    dir.Write("busrules.ini", utf16);
    profiles.calls.clear();
    EXPECT_THROW(rules.InOneWrite([&] { AddSecamRule(true); }), common::ProfileWriteError);
    EXPECT_EQ(profiles.calls.size(), 1u);
    EXPECT_EQ(Contents(), utf16);
    EXPECT_EQ(registry.Entry(1).ID, 0);

    // Afterwards the rules go to the file one by one again.
    std::filesystem::remove(File());
    profiles.calls.clear();
    AddSecamRule(true);
    EXPECT_EQ(Contents(), testing_support::SecamRulesFile());
    // Both gathered attempts above are counted although they failed; the plain add just before
    // adds nothing to the number.
    EXPECT_EQ(profiles.writtenOnce, 2);
}

// Without the library's block, nothing is gathered and nothing written.
TEST_F(RulesTest, InOneWriteWithoutABlockTouchesNoFile) {
    entry.block = nullptr;
    Link();
    rules.InOneWrite([&] { AddSecamRule(true); });
    EXPECT_FALSE(std::filesystem::exists(File()));
    // Checks more than the missing file does: an accessor opened and released without a write
    // would leave no file either, but it would be counted here.
    EXPECT_EQ(profiles.opened, 0);
}

}  // namespace

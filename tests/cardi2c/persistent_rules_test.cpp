#include "cardi2c/lib/persistent_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>

#include "cardi2c/lib/library.h"
#include "cardi2c/lib/rule_application.h"
#include "support/temp_dir.h"

namespace {

using base::Ascii;
using common::SharedRuleTable;
using testing_support::TempDir;

const base::RegisterSet kWatched{0x01, 0x0B, 0x19};

using testing_support::SecamRulesFile;

struct Table {
    Table() { std::memset(block.get(), 0, sizeof(SharedBlock)); }
    int Add(const char* name, std::uint16_t port, std::initializer_list<RuleEntry> entries,
            const base::RegisterSet& watched = kWatched) {
        const int index = table.AddSharedRule(Ascii(name), port, watched, 0, 0);
        for (const RuleEntry& e : entries) {
            table.AddSharedEntry(index, e.RegA, e.RegB, e.AndMask, e.OrValue);
        }
        return index;
    }
    std::vector<std::uint8_t> Written(std::uint16_t port, std::vector<std::uint8_t> bytes) {
        cardi2c::ApplyRules(table, port, bytes.data(), bytes.size());
        return bytes;
    }
    std::unique_ptr<SharedBlock> block = std::make_unique<SharedBlock>();
    SharedRuleTable table{*block};
};

using Bytes = std::vector<std::uint8_t>;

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
        EXPECT_EQ(t.Written(c.port, c.in), c.out) << int{c.in[0]};
    }
}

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
    t.block->RuleCount = 32767;
    t.block->RuleTable[0].EntryCount = 0xFFFF;
    EXPECT_EQ(t.Written(0x88, {0x01, 0x03})[1], 0x11);
    t.block->RuleCount = -5;
    EXPECT_EQ(t.Written(0x88, {0x01, 0x03})[1], 0x03);
}

class LoadRules : public ::testing::Test {
  protected:
    TempDir dir;
    common::Profiles profiles{dir.Path()};
    Table t;
};

TEST_F(LoadRules, PresentRulesComeIntoTheTable) {
    dir.Write("busrules.ini",
              SecamRulesFile() + "[Rules]\r\nGONE=\r\n");  // a second Rules section is not read
    t.Add("NORMFLIP", 0x88, {{0x01, 0x01, 0xF8, 0x03}});   // the PAL rule of a switch
    t.Add("OTHER", 0x90, {});
    const std::vector<int> loaded = cardi2c::LoadPersistentRules(t.table, profiles);
    ASSERT_EQ(loaded, std::vector<int>{2});
    EXPECT_EQ(t.block->RuleCount, 2);
    EXPECT_EQ(t.table.Find(Ascii("OTHER")), 1);
    const SharedRule& rule = t.block->RuleTable[1];
    EXPECT_EQ(+rule.WatchPort, 0x88);
    EXPECT_EQ(std::memcmp(rule.WatchRegs, kWatched.Bytes.data(), 32), 0);
    ASSERT_EQ(+rule.EntryCount, 3);
    EXPECT_EQ(+rule.Entries[0].OrValue, 0x06);
    EXPECT_EQ(+rule.Entries[1].RegA, 0x19);
    EXPECT_EQ(+rule.Entries[2].AndMask, 0xFC);
}

TEST_F(LoadRules, RulesThatCannotBeReadAreSkippedWithAWarning) {
    dir.Write("busrules.ini",
              "[Rules]\nOFF=0\nEMPTY=\nBADPORT=1\nBADREG=1\nBADENTRY=1\nGAPS=1\n"
              "[OFF]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs= 01\n"
              "[BADPORT]\nWatchPort=zz\nWatchMask=00\nWatchValue=00\nWatchRegs= 01\n"
              "[BADREG]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs= 01 100\n"
              "[BADENTRY]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs=\nReg1=01 01 F8\n"
              "[GAPS]\nWatchPort=88\nWatchMask=00\nWatchValue=00\nWatchRegs= 01\nReg2=01 01 F8 06\n"
              "Reg5=02 02 00 01\n");
    ::testing::internal::CaptureStderr();
    const std::vector<int> loaded = cardi2c::LoadPersistentRules(t.table, profiles);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, std::vector<int>{1});
    EXPECT_EQ(t.table.Find(Ascii("GAPS")), 1);
    EXPECT_EQ(+t.block->RuleTable[0].EntryCount, 2);
    for (const char* name : {"BADPORT", "BADREG", "BADENTRY"}) {
        EXPECT_NE(warnings.find(std::string("rule ") + name + " in busrules.ini"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 3);
}

TEST_F(LoadRules, ABrokenOrMissingFileLoadsNothing) {
    EXPECT_TRUE(cardi2c::LoadPersistentRules(t.table, profiles).empty());
    std::string binary(10000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<char>(i * 31);
    }
    dir.Write("busrules.ini", binary);
    EXPECT_TRUE(cardi2c::LoadPersistentRules(t.table, profiles).empty());
    EXPECT_EQ(t.block->RuleCount, 0);
}

// The library as the first program after boot loads it.
class BlockCreation : public ::testing::Test {
  protected:
    ~BlockCreation() override { shm_unlink(name.c_str()); }
    std::uint8_t Get(cardi2c::Library& library, std::uint8_t reg) {
        std::uint8_t value = 0;
        library.Access({0, 0x88, 0, 1, 1, &reg, &value});
        return value;
    }

    TempDir dir;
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
    EXPECT_EQ(pal[1], 0x03);  // the caller's bytes stay its own
    EXPECT_EQ(Get(library, 0x01), 0x06);
    // Only the block's maker loads the file.
    cardi2c::Library second(name, "sim", dir.Path());
    EXPECT_EQ(second.Block()->RuleCount, 1);
}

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
    ASSERT_TRUE(library.Reset());
    EXPECT_EQ(library.Block()->RuleCount, 0);
    EXPECT_EQ(Get(library, 0x01), 0x03);
}

}  // namespace

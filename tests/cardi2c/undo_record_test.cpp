// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/undo_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardi2c/lib/shared_memory.h"
#include "common/shared_rules.h"
#include "support/captured_stderr.h"
#include "support/temp_dir.h"

namespace {

using base::Ascii;
using cardi2c::UndoRecord;
using testing_support::StderrOf;

const base::RegisterSet kWatched{0x01, 0x0B, 0x19};
constexpr std::size_t kHeader = offsetof(SharedBlock, RuleTable);
constexpr std::size_t kRule = sizeof(SharedRule);

std::vector<std::uint8_t> BytesOf(const SharedBlock& block) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    return {bytes, bytes + sizeof block};
}

// A block of the library's version with `rules` rules, and a record.
struct Table {
    explicit Table(int rules) {
        std::memset(block.get(), 0, sizeof(SharedBlock));
        std::memset(record.get(), 0, sizeof(UndoRecord));
        block->Version = CARDI2C_VERSION;
        common::SharedRuleTable table(*block);
        for (int k = 0; k < rules; ++k) {
            const int index = table.AddSharedRule(
                base::String::FromBytes("RULE" + std::to_string(k)), 0x88, kWatched, 0, 0);
            table.AddSharedEntry(index, 0x01, 0x01, 0xF8, static_cast<std::uint16_t>(k));
        }
    }
    // An edit that a killed program leaves half done.
    void HalfEdit() {
        common::SharedRuleTable table(*block);
        table.DeleteSharedRule(Ascii("RULE0"));
        const int index = table.AddSharedRule(Ascii("NORMFLIP"), 0x88, kWatched, 0, 0);
        table.AddSharedEntry(index, 0x01, 0x01, 0xF8, 0x06);
    }
    std::int16_t SavedCount() const {
        std::int16_t count = 0;
        std::memcpy(&count, record->Saved + offsetof(SharedBlock, RuleCount), sizeof count);
        return count;
    }
    void SetSavedCount(std::int16_t count) {
        std::memcpy(record->Saved + offsetof(SharedBlock, RuleCount), &count, sizeof count);
    }
    void SetSavedVersion(std::int32_t version) {
        std::memcpy(record->Saved + offsetof(SharedBlock, Version), &version, sizeof version);
    }
    std::uint8_t* SavedRule(int k) { return record->Saved + kHeader + k * kRule; }

    std::unique_ptr<SharedBlock> block = std::make_unique<SharedBlock>();
    std::unique_ptr<UndoRecord> record = std::make_unique<UndoRecord>();
};

std::uint32_t LengthOf(int rules) {
    return static_cast<std::uint32_t>(kHeader + static_cast<std::size_t>(rules) * kRule);
}

// A killed edit is put back: the table as it was when the edit began,
// whatever the edit had done, from a table of any size and from a count
// that another program damaged (saved as the rules really there).
TEST(UndoRecord, AKilledEditIsPutBackAsTheTableWasBeforeIt) {
    const struct {
        const char* what;
        int rules;
        std::int16_t count;  // the block's count when the edit began
        std::int16_t back;   // the count put back
    } cases[] = {
        {"an empty table", 0, 0, 0},         {"one rule", 1, 1, 1},
        {"a full table", 64, 64, 64},        {"a count below 0", 3, -3, 0},
        {"a count of -32768", 3, -32768, 0}, {"a count past the table", 64, 1000, 64},
    };
    for (const auto& c : cases) {
        Table t(c.rules);
        t.block->RuleCount = c.count;
        std::vector<std::uint8_t> before = BytesOf(*t.block);
        cardi2c::SaveTable(*t.record, *t.block);
        EXPECT_EQ(t.record->Mark, cardi2c::kUndoMark) << c.what;
        EXPECT_EQ(t.record->Length, LengthOf(c.back)) << c.what;
        EXPECT_EQ(t.SavedCount(), c.back) << c.what;
        EXPECT_TRUE(cardi2c::Refusal(*t.record).empty()) << c.what;
        t.HalfEdit();
        std::string said;
        bool restored = false;
        said = StderrOf([&] { restored = cardi2c::Restore(*t.record, *t.block, "/b"); });
        EXPECT_TRUE(restored) << c.what;
        EXPECT_EQ(said, "") << c.what;
        EXPECT_EQ(t.record->Mark, 0u) << c.what;
        EXPECT_EQ(t.block->RuleCount, c.back) << c.what;
        std::memcpy(before.data() + offsetof(SharedBlock, RuleCount), &c.back, sizeof c.back);
        // The rules past the count are not the table's: only those in use count.
        before.resize(LengthOf(c.back));
        std::vector<std::uint8_t> after = BytesOf(*t.block);
        after.resize(LengthOf(c.back));
        EXPECT_EQ(after, before) << c.what;
        // Once put back, the record is spent.
        t.HalfEdit();
        EXPECT_FALSE(cardi2c::Restore(*t.record, *t.block)) << c.what;
    }
}

// A record at every bound that SaveTable can write is put back: 64 rules,
// names of 40 characters, 20 entries a rule.
TEST(UndoRecord, ARecordAtEveryBoundIsPutBack) {
    Table t(0);
    common::SharedRuleTable table(*t.block);
    for (int k = 0; k < CARDI2C_RULE_CAPACITY; ++k) {
        const int index =
            table.AddSharedRule(base::String::FromBytes(std::string(
                                    CARDI2C_RULE_NAME_MAX, static_cast<char>('A' + k % 26))),
                                0x88, kWatched, 0, 0);
        for (int n = 0; n < CARDI2C_RULE_ENTRIES; ++n) {
            table.AddSharedEntry(index, static_cast<std::uint16_t>(n), 0, 0, 0);
        }
    }
    const std::vector<std::uint8_t> before = BytesOf(*t.block);
    cardi2c::SaveTable(*t.record, *t.block);
    EXPECT_EQ(cardi2c::Refusal(*t.record), "");
    table.DeleteSharedRule(base::String::FromBytes(std::string(CARDI2C_RULE_NAME_MAX, 'A')));
    EXPECT_TRUE(cardi2c::Restore(*t.record, *t.block));
    EXPECT_EQ(BytesOf(*t.block), before);
}

// Only the rules that the record keeps are checked: bytes past them, in
// the record's room, are no part of it.
TEST(UndoRecord, WhatLiesPastTheSavedRulesIsNotChecked) {
    for (const int rules : {0, 2, 63}) {
        Table t(rules);
        std::memset(t.record->Saved, 0xFF, sizeof t.record->Saved);
        cardi2c::SaveTable(*t.record, *t.block);
        EXPECT_EQ(cardi2c::Refusal(*t.record), "") << rules;
        t.HalfEdit();
        EXPECT_TRUE(cardi2c::Restore(*t.record, *t.block)) << rules;
        EXPECT_EQ(t.block->RuleCount, rules);
    }
}

TEST(UndoRecord, AnEndedEditLeavesTheTableAsTheEditMadeIt) {
    Table t(2);
    cardi2c::SaveTable(*t.record, *t.block);
    t.HalfEdit();
    const std::vector<std::uint8_t> edited = BytesOf(*t.block);
    cardi2c::Commit(*t.record);
    EXPECT_FALSE(cardi2c::Restore(*t.record, *t.block));
    EXPECT_EQ(BytesOf(*t.block), edited);
}

// Records that SaveTable never writes: each is refused with a line, left
// unmarked, and the table stays as the ended program left it; nothing is
// read outside the record (ASan runs this too).
TEST(UndoRecord, AHostileRecordIsRefusedWithALine) {
    const struct {
        const char* what;
        int rules;  // in the table when it was saved
        std::function<void(Table&)> spoil;
        const char* why;
    } cases[] = {
        {"a count of 1000", 64, [](Table& t) { t.SetSavedCount(1000); }, "rule count is outside"},
        {"a count of 65", 64, [](Table& t) { t.SetSavedCount(65); }, "rule count is outside"},
        {"a count of -5", 0, [](Table& t) { t.SetSavedCount(-5); }, "rule count is outside"},
        {"a count of -1", 1, [](Table& t) { t.SetSavedCount(-1); }, "rule count is outside"},
        {"a count of 64 with two rules' length", 2, [](Table& t) { t.SetSavedCount(64); },
         "length is not that of its rules"},
        {"a count of 1 with two rules' length", 2, [](Table& t) { t.SetSavedCount(1); },
         "length is not that of its rules"},
        {"64 rules of garbage", 64,
         [](Table& t) {
             for (int k = 0; k < 64; ++k) {
                 for (std::size_t i = 0; i < kRule; ++i) {
                     t.SavedRule(k)[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7 + k));
                 }
             }
         },
         "longer than 40"},
        {"64 rules of 0xFF bytes", 64,
         [](Table& t) { std::memset(t.SavedRule(0), 0xFF, 64 * kRule); }, "longer than 40"},
        {"a name of 41 characters", 3, [](Table& t) { t.SavedRule(2)[0] = 41; }, "longer than 40"},
        {"21 entries", 3,
         [](Table& t) {
             const std::uint16_t entries = 21;
             std::memcpy(t.SavedRule(1) + offsetof(SharedRule, EntryCount), &entries,
                         sizeof entries);
         },
         "more than 20 entries"},
        {"0xFFFF entries", 1,
         [](Table& t) { std::memset(t.SavedRule(0) + offsetof(SharedRule, EntryCount), 0xFF, 2); },
         "more than 20 entries"},
        {"version 7", 2, [](Table& t) { t.SetSavedVersion(7); }, "version"},
        {"version 0", 0, [](Table& t) { t.SetSavedVersion(0); }, "version"},
        {"version -1", 2, [](Table& t) { t.SetSavedVersion(-1); }, "version"},
        {"a length of 0", 2, [](Table& t) { t.record->Length = 0; }, "length"},
        {"a length short of the header", 2, [](Table& t) { t.record->Length = kHeader - 1; },
         "length"},
        {"a length between two rules", 2, [](Table& t) { t.record->Length = LengthOf(1) + 100; },
         "length"},
        {"a length past the block", 64, [](Table& t) { t.record->Length = LengthOf(65); },
         "length"},
        {"a length of 0xFFFFFFFF", 64, [](Table& t) { t.record->Length = 0xFFFFFFFF; }, "length"},
    };
    for (const auto& c : cases) {
        Table t(c.rules);
        cardi2c::SaveTable(*t.record, *t.block);
        c.spoil(t);
        EXPECT_NE(cardi2c::Refusal(*t.record).find(c.why), std::string_view::npos)
            << c.what << ": " << cardi2c::Refusal(*t.record);
        t.HalfEdit();
        const std::vector<std::uint8_t> left = BytesOf(*t.block);
        bool restored = true;
        const std::string said =
            StderrOf([&] { restored = cardi2c::Restore(*t.record, *t.block, "/cardi2c-test"); });
        EXPECT_FALSE(restored) << c.what;
        EXPECT_NE(said.find("undo record /cardi2c-test.undo is not restored: "), std::string::npos)
            << c.what << ": " << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
        EXPECT_EQ(BytesOf(*t.block), left) << c.what;
        EXPECT_EQ(t.record->Mark, 0u) << c.what;  // said once, not at every lock
        EXPECT_EQ(StderrOf([&] { cardi2c::Restore(*t.record, *t.block, "/cardi2c-test"); }), "")
            << c.what;
    }
}

// A record that is not marked was never whole: it is left alone, whatever
// it holds, and nothing is said.
TEST(UndoRecord, AnUnmarkedRecordIsLeftAloneWhateverItHolds) {
    for (const std::uint32_t mark :
         {0u, cardi2c::kUndoMark + 1, cardi2c::kUndoMark ^ 0x80000000u, 0xFFFFFFFFu}) {
        Table t(2);
        cardi2c::SaveTable(*t.record, *t.block);
        t.record->Mark = mark;
        t.SetSavedCount(1000);
        t.HalfEdit();
        const std::vector<std::uint8_t> left = BytesOf(*t.block);
        bool restored = true;
        EXPECT_EQ(StderrOf([&] { restored = cardi2c::Restore(*t.record, *t.block, "/b"); }), "")
            << mark;
        EXPECT_FALSE(restored) << mark;
        EXPECT_EQ(BytesOf(*t.block), left) << mark;
        EXPECT_EQ(t.record->Mark, mark);
    }
}

// Through the block's lock: a program that ended halfway through an edit
// left a record that another program has since spoiled. The next lock says
// so, naming the record, and the table is as the ended program left it.
TEST(UndoRecord, TheLockRefusesASpoiledRecordAndNamesIt) {
    const std::string name = testing_support::UniqueShmName();
    {
        const cardi2c::SharedMemory memory = cardi2c::SharedMemory::Open(name);
        ASSERT_NE(memory.Object(), nullptr);
        SharedBlock& block = memory.Object()->Block;
        ASSERT_TRUE(memory.Lock());
        memory.WillEdit();
        common::SharedRuleTable(block).AddSharedRule(Ascii("KEPT"), 0x88, kWatched, 0, 0);
        memory.Unlock();

        const int fd = shm_open(cardi2c::UndoObjectName(name).c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        void* mapped = mmap(nullptr, sizeof(UndoRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(mapped, MAP_FAILED);
        auto& record = *static_cast<UndoRecord*>(mapped);
        cardi2c::SaveTable(record, block);  // as a program that then ended
        const std::int16_t count = 1000;
        std::memcpy(record.Saved + offsetof(SharedBlock, RuleCount), &count, sizeof count);

        bool locked = false;
        const std::string said = StderrOf([&] { locked = memory.Lock(); });
        ASSERT_TRUE(locked);
        EXPECT_NE(said.find("undo record " + name +
                            ".undo is not restored: its rule count is outside 0 to 64"),
                  std::string::npos)
            << said;
        EXPECT_EQ(block.RuleCount, 1);
        EXPECT_EQ(record.Mark, 0u);
        memory.Unlock();
        munmap(mapped, sizeof(UndoRecord));
    }
    testing_support::RemoveSharedObjects(name);
}

// The record keeps the table as it was before the first edit of a hold,
// however many edits and nested holds follow: a program that ends halfway
// through the last of them leaves the table as it was before the first.
TEST(UndoRecord, AHoldIsSavedOnceBeforeItsFirstEdit) {
    const std::string name = testing_support::UniqueShmName();
    {
        const cardi2c::SharedMemory memory = cardi2c::SharedMemory::Open(name);
        ASSERT_NE(memory.Object(), nullptr);
        SharedBlock& block = memory.Object()->Block;
        const int fd = shm_open(cardi2c::UndoObjectName(name).c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        void* mapped = mmap(nullptr, sizeof(UndoRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(mapped, MAP_FAILED);
        const auto& record = *static_cast<const UndoRecord*>(mapped);
        common::SharedRuleTable table(block);

        ASSERT_TRUE(memory.Lock());
        memory.WillEdit();
        table.AddSharedRule(Ascii("FIRST"), 0x88, kWatched, 0, 0);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(memory.Lock());  // as a nested LockBlock does
            memory.WillEdit();
            table.AddSharedRule(Ascii("MORE"), 0x88, kWatched, 0, 0);
            memory.Unlock();
        }
        memory.WillEdit();
        EXPECT_EQ(record.Mark, cardi2c::kUndoMark);
        EXPECT_EQ(record.Length, LengthOf(0));
        std::int16_t saved = -1;
        std::memcpy(&saved, record.Saved + offsetof(SharedBlock, RuleCount), sizeof saved);
        EXPECT_EQ(saved, 0);
        memory.Unlock();
        EXPECT_EQ(record.Mark, 0u);  // the hold ended: the table is whole

        // The next hold saves the table anew, as that hold finds it.
        ASSERT_TRUE(memory.Lock());
        memory.WillEdit();
        EXPECT_EQ(record.Length, LengthOf(4));
        memory.Unlock();
        munmap(mapped, sizeof(UndoRecord));
    }
    testing_support::RemoveSharedObjects(name);
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/shared_rules.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using base::Ascii;
using base::String;
using common::SharedRuleTable;

// In a record these become bits of a map, register r at byte r / 8, bit r % 8: 0x01 sets 0x02 in
// byte 0, 0x0B sets 0x08 in byte 1 and 0x19 sets 0x02 in byte 3.
const base::RegisterSet kWatched{0x01, 0x0B, 0x19};

// A block whose every byte starts as 0xCC, so that bytes a step must leave
// alone show when it does not.
struct Block {
    // The count needs its own zero, since 0xCCCC read as a signed 16-bit number is negative, not
    // the plain empty table the tests start from.
    Block() {
        std::memset(block.get(), 0xCC, sizeof(SharedBlock));
        block->RuleCount = 0;
    }
    // Offsets count from the start of the block. Records of 241 bytes begin at offset 6, so slot
    // k, counted from 0, starts at 6 + k * 241.
    const std::uint8_t* Bytes(std::size_t offset) const {
        return reinterpret_cast<const std::uint8_t*>(block.get()) + offset;
    }
    // Must stay declared ahead of table, whose initialiser dereferences it.
    std::unique_ptr<SharedBlock> block = std::make_unique<SharedBlock>();
    SharedRuleTable table{*block};
};

// Copies the bytes, so a snapshot taken before an operation can be compared with the block after
// it. The range must lie inside the block.
std::vector<std::uint8_t> Slice(const std::uint8_t* at, std::size_t count) {
    return {at, at + count};
}

TEST(SharedRuleTable, TheSecamRuleLeavesTheseBytesInItsRecord) {
    Block b;
    // Rules are numbered from 1, and the number returned is the index AddSharedEntry takes.
    EXPECT_EQ(b.table.AddSharedRule(Ascii("NORMFLIP"), 0x88, kWatched, 0, 0), 1);
    EXPECT_EQ(b.block->RuleCount, 1);
    b.table.AddSharedEntry(1, 0x01, 0x01, 0xF8, 0x06);
    b.table.AddSharedEntry(1, 0x19, 0x19, 0x00, 0xA0);
    // Added after 0x19 on purpose: entries keep the order of the calls and are not sorted by
    // register.
    b.table.AddSharedEntry(1, 0x0B, 0x0B, 0xFC, 0x00);

    const std::uint8_t* record = b.Bytes(6);
    // A length byte and 8 characters fill 9 of the 41 bytes; the other 32 keep 0xCC because the
    // unused tail of a name is not cleared.
    std::vector<std::uint8_t> name = {8, 'N', 'O', 'R', 'M', 'F', 'L', 'I', 'P'};
    name.resize(41, 0xCC);
    EXPECT_EQ(Slice(record, 41), name);
    // Port, mask and value take two bytes each, low byte first, and the register map takes 32,
    // which makes 38. Unlike the name's tail, the map is written in full, zeros included.
    std::vector<std::uint8_t> watch = {0x88, 0, 0, 0, 0, 0, 0x02, 0x08, 0x00, 0x02};
    watch.resize(38, 0);
    EXPECT_EQ(Slice(record + 41, 38), watch);
    EXPECT_EQ(Slice(record + 79, 2), (std::vector<std::uint8_t>{3, 0}));
    EXPECT_EQ(Slice(record + 81, 24),
              (std::vector<std::uint8_t>{0x01, 0, 0x01, 0, 0xF8, 0, 0x06, 0, 0x19, 0, 0x19, 0,
                                         0x00, 0, 0xA0, 0, 0x0B, 0, 0x0B, 0, 0xFC, 0, 0x00, 0}));
    // Room for 20 entries of 8 bytes is 160; three use 24, so 136 stay as they were.
    EXPECT_EQ(Slice(record + 105, 136), std::vector<std::uint8_t>(136, 0xCC));
    EXPECT_EQ(*b.Bytes(6 + 241), 0xCC);  // the next slot is untouched
}

TEST(SharedRuleTable, AnEmptyTable) {
    Block b;
    EXPECT_FALSE(b.table.SharedRuleExists(Ascii("A")));
    // Deleting an absent name must leave the count at 0, not take it to -1.
    b.table.DeleteSharedRule(Ascii("A"));
    EXPECT_EQ(b.block->RuleCount, 0);
    EXPECT_EQ(b.table.AddSharedRule(Ascii("A"), 0x88, kWatched, 0, 0), 1);
}

TEST(SharedRuleTable, NamesAreStoredCutTo40AndComparedWhole) {
    Block b;
    const std::string forty(40, 'n');
    const std::string fortyFive = forty + "TAIL5";
    const String longName = String::FromBytes(fortyFive);
    const String first40 = String::FromBytes(forty);
    b.table.AddSharedRule(longName, 0x88, kWatched, 0, 0);
    EXPECT_EQ(+b.block->RuleTable[0].Name[0], 40);
    // The stored name has 40 characters and the one asked for has 45, so they differ. A caller
    // with a longer name has to cut it before it can find or delete its rule.
    EXPECT_FALSE(b.table.SharedRuleExists(longName));
    b.table.DeleteSharedRule(longName);
    EXPECT_EQ(b.block->RuleCount, 1);
    EXPECT_TRUE(b.table.SharedRuleExists(first40));
    b.table.DeleteSharedRule(first40);
    EXPECT_EQ(b.block->RuleCount, 0);

    b.table.AddSharedRule(Ascii("Rule"), 0x88, kWatched, 0, 0);
    EXPECT_FALSE(b.table.SharedRuleExists(Ascii("RULE")));
    EXPECT_FALSE(b.table.SharedRuleExists(Ascii("Rul")));
}

TEST(SharedRuleTable, DeletingMovesTheLaterRulesDown) {
    Block b;
    b.table.AddSharedRule(Ascii("A"), 1, kWatched, 0, 0);
    b.table.AddSharedRule(Ascii("B"), 2, kWatched, 0, 0);
    b.table.AddSharedRule(Ascii("C"), 3, kWatched, 0, 0);
    // Gives the last record an entry, so the comparison after the move covers more than name and
    // watch fields.
    b.table.AddSharedEntry(3, 7, 7, 7, 7);
    const std::vector<std::uint8_t> c = Slice(b.Bytes(6 + 2 * 241), 241);
    // Later rules change their numbers: C was 3 and becomes 2, so an index obtained before a
    // delete may afterwards name another rule or none.
    b.table.DeleteSharedRule(Ascii("B"));
    EXPECT_EQ(b.block->RuleCount, 2);
    EXPECT_EQ(b.table.Find(Ascii("A")), 1);
    EXPECT_EQ(b.table.Find(Ascii("C")), 2);
    EXPECT_EQ(Slice(b.Bytes(6 + 241), 241), c);      // moved whole
    EXPECT_EQ(Slice(b.Bytes(6 + 2 * 241), 241), c);  // the old last slot keeps its bytes
    // Slot 3 still holds C's old bytes, but the count is 2, so index 3 is out of range and the
    // call writes nothing.
    b.table.AddSharedEntry(3, 1, 1, 1, 1);
    EXPECT_EQ(Slice(b.Bytes(6 + 2 * 241), 241), c);
}

TEST(SharedRuleTable, OnlyTheFirstRuleOfANameGoes) {
    Block b;
    b.table.AddSharedRule(Ascii("A"), 1, kWatched, 0, 0);
    b.table.AddSharedRule(Ascii("B"), 2, kWatched, 0, 0);
    b.table.AddSharedRule(Ascii("A"), 3, kWatched, 0, 0);
    b.table.DeleteSharedRule(Ascii("A"));
    EXPECT_EQ(b.table.Find(Ascii("A")), 2);
    // RuleTable counts from 0 while Find counts from 1, so this is rule 2. The unary plus makes a
    // copy, because EXPECT_EQ binds references and this field lies at an odd offset.
    EXPECT_EQ(+b.block->RuleTable[1].WatchPort, 3);
    EXPECT_TRUE(b.table.SharedRuleExists(Ascii("A")));
}

TEST(SharedRuleTable, EntriesOutsideTheTableChangeNothing) {
    Block b;
    b.table.AddSharedRule(Ascii("A"), 1, kWatched, 0, 0);
    const std::vector<std::uint8_t> before = Slice(b.Bytes(0), sizeof(SharedBlock));
    // With one rule in use the sole valid index is 1. The two extremes catch a range check that
    // adds or subtracts 1 first and overflows.
    for (std::int32_t index : {0, -1, 2, INT32_MIN, INT32_MAX}) {
        b.table.AddSharedEntry(index, 1, 1, 1, 1);
        EXPECT_EQ(Slice(b.Bytes(0), sizeof(SharedBlock)), before) << index;
    }
}

TEST(SharedRuleTable, ANewRuleInAnOldSlotStartsWithoutEntries) {
    Block b;
    b.table.AddSharedRule(Ascii("A"), 1, kWatched, 0, 0);
    b.table.AddSharedEntry(1, 5, 5, 5, 5);
    b.table.DeleteSharedRule(Ascii("A"));
    EXPECT_EQ(b.table.AddSharedRule(Ascii("B"), 1, kWatched, 0, 0), 1);
    EXPECT_EQ(+b.block->RuleTable[0].EntryCount, 0);
    EXPECT_EQ(+b.block->RuleTable[0].Entries[0].RegA, 5);  // kept, but not in use
}

TEST(SharedRuleTable, AFullTableAndAFullRuleTakeNothingMore) {
    Block b;
    for (int k = 1; k <= CARDI2C_RULE_CAPACITY; ++k) {
        // Names need not be unique, so one name can fill the table; 0 is the answer when no slot
        // is left.
        ASSERT_EQ(b.table.AddSharedRule(Ascii("R"), 0x88, kWatched, 0, 0), k);
    }
    const std::vector<std::uint8_t> full = Slice(b.Bytes(0), sizeof(SharedBlock));
    EXPECT_EQ(b.table.AddSharedRule(Ascii("X"), 0x88, kWatched, 0, 0), 0);
    EXPECT_EQ(Slice(b.Bytes(0), sizeof(SharedBlock)), full);

    // One more than fits. Entry 21 would start at byte 81 + 20 * 8 = 241, the length byte of the
    // next record's name, which must still be 1 for "R".
    for (int n = 1; n <= CARDI2C_RULE_ENTRIES + 1; ++n) {
        b.table.AddSharedEntry(1, static_cast<std::uint16_t>(n), 0, 0, 0);
    }
    EXPECT_EQ(+b.block->RuleTable[0].EntryCount, CARDI2C_RULE_ENTRIES);
    EXPECT_EQ(+b.block->RuleTable[1].Name[0], 1);  // the 21st did not reach the next record
    EXPECT_EQ(+b.block->RuleTable[0].Entries[19].RegA, 20);
}

TEST(SharedRuleTable, ADamagedHeaderNeverLeadsOutsideTheBlock) {
    // A negative count is taken as 0 and one above the capacity as the capacity. So a rule added
    // at -1 becomes rule 1, and one added at 32767 gets 0, as in a full table.
    const struct {
        std::int16_t count;
        int inUse;
        std::int32_t added;  // what AddSharedRule returns
    } cases[] = {{-1, 0, 1},
                 {-32768, 0, 1},
                 {CARDI2C_RULE_CAPACITY, CARDI2C_RULE_CAPACITY, 0},
                 {CARDI2C_RULE_CAPACITY + 1, CARDI2C_RULE_CAPACITY, 0},
                 {32767, CARDI2C_RULE_CAPACITY, 0}};
    for (const auto& c : cases) {
        Block b;
        // Zeroed records have empty names, so a search through a full table finds no X.
        std::memset(b.block->RuleTable, 0, sizeof b.block->RuleTable);
        b.block->RuleCount = c.count;
        EXPECT_EQ(b.table.RulesInUse(), c.inUse) << c.count;
        EXPECT_FALSE(b.table.SharedRuleExists(Ascii("X"))) << c.count;
        b.table.DeleteSharedRule(Ascii("X"));
        b.table.AddSharedEntry(CARDI2C_RULE_CAPACITY + 1, 1, 1, 1, 1);
        EXPECT_EQ(b.table.AddSharedRule(Ascii("X"), 0x88, kWatched, 0, 0), c.added) << c.count;
    }
}

TEST(SharedRuleTable, DamagedRecordsAreReadWithinTheirBounds) {
    Block b;
    b.table.AddSharedRule(Ascii("A"), 1, kWatched, 0, 0);
    b.block->RuleTable[0].Name[0] = 200;  // past the 40 the record has
    EXPECT_EQ(common::StoredName(b.block->RuleTable[0]).Length(), 40u);
    b.block->RuleTable[0].EntryCount = 0xFFFF;
    EXPECT_EQ(common::EntriesInUse(b.block->RuleTable[0]), CARDI2C_RULE_ENTRIES);
    const std::vector<std::uint8_t> before = Slice(b.Bytes(0), sizeof(SharedBlock));
    // The count of 0xFFFF is read as 20, so the rule is full and the entry is dropped; the damaged
    // count itself is not rewritten.
    b.table.AddSharedEntry(1, 1, 1, 1, 1);
    EXPECT_EQ(Slice(b.Bytes(0), sizeof(SharedBlock)), before);
}

// A block at the end of its pages, with a wide unmapped stretch behind it:
// a write past the block, even far past it, faults.
class GuardedBlock {
  public:
    // Reserves the whole region without access, then opens its first kMapped bytes. The block is
    // pushed against the end of that part, so the byte after it is already inaccessible.
    GuardedBlock() {
        region_ = mmap(nullptr, kRegion, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region_ == MAP_FAILED || mprotect(region_, kMapped, PROT_READ | PROT_WRITE) != 0) {
            ADD_FAILURE() << "cannot map the block";
            return;
        }
        block_ = reinterpret_cast<SharedBlock*>(static_cast<char*>(region_) + kMapped -
                                                sizeof(SharedBlock));
        std::memset(static_cast<void*>(block_), 0, sizeof(SharedBlock));
    }
    ~GuardedBlock() { munmap(region_, kRegion); }
    // A copy would unmap the same region a second time.
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    SharedBlock& operator*() const { return *block_; }

  private:
    static constexpr std::size_t kPage = 4096;
    // Rounds up to whole pages, as mprotect works on pages: 15000 bytes would become 19095 / 4096
    // = 4 pages, or 16384.
    static constexpr std::size_t kMapped = (sizeof(SharedBlock) + kPage - 1) / kPage * kPage;
    // Room for a rule count of 1000 and more.
    static constexpr std::size_t kRegion = kMapped + 64 * 1024 * 1024;
    void* region_ = MAP_FAILED;
    SharedBlock* block_ = nullptr;
};

// Another program that writes without the lock moves the rule count past
// the capacity and back while the operations run: each reads the count
// once, checks it and uses what it checked, so none writes outside the
// block. (It races on purpose; ThreadSanitizer does not run it.)
TEST(SharedRuleTable, ACountThatChangesBetweenReadsNeverLeadsOutsideTheBlock) {
    GuardedBlock block;
    SharedRuleTable table(*block);
    std::atomic<bool> done{false};
    std::thread other([&] {
        std::atomic_ref<std::int16_t> count((*block).RuleCount);
        // Relaxed order is enough, since no other data is passed through the flag or the count.
        // The counter is unsigned, so wrapping is well defined.
        for (std::uint32_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
            count.store(i % 3 == 0 ? 63 : i % 3 == 1 ? 1000 : -2, std::memory_order_relaxed);
        }
    });
    int outside = 0;
    // Many rounds give the count a chance to change between any two steps. A stray write past the
    // block ends the program with a fault, so reaching the checks below is itself part of the
    // result.
    for (int i = 0; i < 200000; ++i) {
        const int index = table.AddSharedRule(Ascii("NORMFLIP"), 0x88, kWatched, 0, 0);
        table.AddSharedEntry(index, 0x01, 0x01, 0xF8, 0x06);
        table.AddSharedEntry(64, 0x01, 0x01, 0xF8, 0x06);
        table.DeleteSharedRule(Ascii("NORMFLIP"));
        // An index of 0 is allowed: it is returned whenever the count was seen as full, and
        // AddSharedEntry ignores it.
        outside += index < 0 || index > CARDI2C_RULE_CAPACITY;
    }
    EXPECT_EQ(outside, 0);
    // Must come before join, or the other thread would never end. The check above is an EXPECT for
    // the same reason: returning early would destroy a joinable thread, which terminates the
    // program.
    done = true;
    other.join();
}

}  // namespace

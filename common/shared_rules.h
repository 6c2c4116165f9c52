// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The shared rule table in the bus library's block: rules are added,
// extended, found and removed in place, in the order of steps that other
// users of the block rely on.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "base/register_set.h"
#include "base/short_string.h"
#include "cardi2c.h"

namespace common {

// A field of the block, read once: ReadOnce(block.RuleCount). Other
// programs may change the block at any moment (one that edits it without
// taking the lock): a value that was checked is the value that is used.
// The fence keeps the compiler from reading the field again in place of
// the copy.
//
// Not std::atomic_ref: the block's records are packed (cardi2c.h), and a
// rule is 241 bytes, so every other rule and all its 16-bit words start at
// odd offsets. atomic_ref requires an object aligned to its
// required_alignment (2 for a 16-bit word): on a misaligned one it is
// undefined behaviour, and x86 gives no atomicity to an access that
// crosses a cache line. A copy taken once is all that
// is wanted here: no ordering, no read-modify-write, which the lock gives.
template <typename T>
T ReadOnce(T value) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return value;
}

class SharedRuleTable {
  public:
    explicit SharedRuleTable(SharedBlock& block) : block_(block) {}

    // The new rule's index (from 1); 0, with nothing changed, when the table
    // is full.
    std::int32_t AddSharedRule(const base::String& name, std::uint16_t port,
                               const base::RegisterSet& registers, std::uint16_t mask,
                               std::uint16_t value);
    // A rule with its entries (those past CARDI2C_RULE_ENTRIES dropped),
    // written whole into the first free record before the count makes it
    // the table's: no other user of the block sees it half made. Its index
    // (from 1); 0, with nothing changed, when the table is full.
    std::int32_t AddSharedRule(const base::String& name, std::uint16_t port,
                               const base::RegisterSet& registers, std::uint16_t mask,
                               std::uint16_t value, std::span<const RuleEntry> entries);
    // The same in place of the first rule of that name, which goes first as
    // DeleteSharedRule removes it: one pass over the table for both.
    std::int32_t PutSharedRule(const base::String& name, std::uint16_t port,
                               const base::RegisterSet& registers, std::uint16_t mask,
                               std::uint16_t value, std::span<const RuleEntry> entries);
    // Adds an entry to rule `index`; nothing for an index outside the table
    // or a rule that holds all its entries.
    void AddSharedEntry(std::int32_t index, std::uint16_t regA, std::uint16_t regB,
                        std::uint16_t andMask, std::uint16_t orValue);
    // Removes the first rule of that name, moving the later ones down.
    void DeleteSharedRule(const base::String& name);
    bool SharedRuleExists(const base::String& name) const;

    // The rules in use, as far as the block really has room: a damaged count
    // below 1 is an empty table, one above the capacity the capacity. Every
    // operation reads each field of the block once, checks it, and uses
    // what it read: another program may change the block meanwhile.
    int RulesInUse() const;
    // Index (from 1) of the first rule of that name; 0 when there is none.
    int Find(const base::String& name) const;
    SharedRule& Rule(int index) { return block_.RuleTable[index - 1]; }
    const SharedRule& Rule(int index) const { return block_.RuleTable[index - 1]; }

  private:
    int Find(const base::String& name, int inUse) const;
    // Removes rule i of the `count` in use; the count left.
    int Remove(int i, int count);
    // Writes the rule whole into record `k`, then makes the count k.
    std::int32_t Append(int k, const base::String& name, std::uint16_t port,
                        const base::RegisterSet& registers, std::uint16_t mask, std::uint16_t value,
                        std::span<const RuleEntry> entries);

    SharedBlock& block_;
};

// The stored name of a rule, its length byte trusted no further than 40.
base::ShortString<CARDI2C_RULE_NAME_MAX> StoredName(const SharedRule& rule);

// The entries of a rule in use, trusted no further than the record's 20.
int EntriesInUse(const SharedRule& rule);

// Whether the rule watches that register of its device.
bool Watches(const SharedRule& rule, std::uint8_t reg);

// What a byte written to register `reg` of the rule's device becomes under
// the rule: where it watches the register, each entry whose range holds it,
// in order, as (byte AND mask) OR value, low bytes; elsewhere the byte.
std::uint8_t Rewritten(const SharedRule& rule, std::uint8_t reg, std::uint8_t byte);

}  // namespace common

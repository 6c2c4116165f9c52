// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/shared_rules.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace common {

namespace {

// Other programs read the block while we change it: each step must reach
// memory before the next one does.
void StepDone() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int InUse(std::int16_t count) {
    // A count of -3 becomes 0 and one above the capacity becomes the capacity, so loops bounded by
    // the result stay inside the table.
    return std::clamp<int>(count, 0, CARDI2C_RULE_CAPACITY);
}

}  // namespace

base::ShortString<CARDI2C_RULE_NAME_MAX> StoredName(const SharedRule& rule) {
    // The first byte of the name is its length and the characters follow it. A length byte of 200
    // is cut to 40, so the read stays within the name.
    const std::size_t length = std::min<std::size_t>(rule.Name[0], CARDI2C_RULE_NAME_MAX);
    return base::ShortString<CARDI2C_RULE_NAME_MAX>::FromBytes(
        std::string_view(reinterpret_cast<const char*>(rule.Name + 1), length));
}

int EntriesInUse(const SharedRule& rule) {
    // The count is unsigned, so only the upper end needs a limit.
    return std::min<int>(ReadOnce(rule.EntryCount), CARDI2C_RULE_ENTRIES);
}

bool Watches(const SharedRule& rule, std::uint8_t reg) {
    // Each byte holds eight registers, lowest bit first: register 0x0B is bit 3 of byte 1.
    return ((rule.WatchRegs[reg / 8] >> (reg % 8)) & 1) != 0;
}

std::uint8_t Rewritten(const SharedRule& rule, std::uint8_t reg, std::uint8_t byte) {
    if (!Watches(rule, reg)) {
        return byte;
    }
    const int entries = EntriesInUse(rule);
    for (int n = 1; n <= entries; ++n) {
        const RuleEntry& entry = rule.Entries[n - 1];
        if (entry.RegA <= reg && reg <= entry.RegB) {
            // Each matching entry works on the result of the one before, so their order matters.
            // With AND mask F8 and OR value 06, byte C3 becomes C0 and then C6.
            byte =
                static_cast<std::uint8_t>((byte & (entry.AndMask & 0xFF)) | (entry.OrValue & 0xFF));
        }
    }
    return byte;
}

int SharedRuleTable::RulesInUse() const {
    return InUse(ReadOnce(block_.RuleCount));
}

int SharedRuleTable::Find(const base::String& name) const {
    return Find(name, RulesInUse());
}

int SharedRuleTable::Find(const base::String& name, int inUse) const {
    // As StoredName(Rule(i)) == name, without making each stored name.
    const std::string_view wanted = name.Bytes();
    for (int i = 1; i <= inUse; ++i) {
        const SharedRule& rule = Rule(i);
        const std::size_t length =
            std::min<std::size_t>(ReadOnce(rule.Name[0]), CARDI2C_RULE_NAME_MAX);
        if (length == wanted.size() && std::memcmp(rule.Name + 1, wanted.data(), length) == 0) {
            return i;
        }
    }
    return 0;
}

std::int32_t SharedRuleTable::AddSharedRule(const base::String& name, std::uint16_t port,
                                            const base::RegisterSet& registers, std::uint16_t mask,
                                            std::uint16_t value) {
    const std::int16_t count = ReadOnce(block_.RuleCount);
    // Only a full table is refused. A negative count passes, is taken as 0 by InUse, and the new
    // rule gets index 1.
    if (count >= CARDI2C_RULE_CAPACITY) {
        return 0;
    }
    const int k = InUse(count) + 1;
    block_.RuleCount = static_cast<std::int16_t>(k);
    StepDone();
    SharedRule& rule = Rule(k);
    // Converting to the short type cuts the name to the field's length before the copy, so the
    // copy cannot run into the fields behind it.
    const base::ShortString<CARDI2C_RULE_NAME_MAX> stored = name;
    rule.Name[0] = static_cast<std::uint8_t>(stored.Length());
    std::memcpy(rule.Name + 1, stored.Bytes().data(), stored.Length());
    // The slot may still hold a deleted rule's record, since deletion only lowers the count; zero
    // here keeps its old entries out of use.
    rule.EntryCount = 0;
    rule.WatchPort = port;
    std::memcpy(rule.WatchRegs, registers.Bytes.data(), sizeof rule.WatchRegs);
    rule.WatchMask = mask;
    rule.WatchValue = value;
    StepDone();
    return k;
}

void SharedRuleTable::AddSharedEntry(std::int32_t index, std::uint16_t regA, std::uint16_t regB,
                                     std::uint16_t andMask, std::uint16_t orValue) {
    // The 0 that AddSharedRule returns for a full table ends here, so its result can be passed on
    // unchecked.
    if (index < 1 || index > RulesInUse()) {
        return;
    }
    SharedRule& rule = Rule(index);
    const std::uint16_t entries = ReadOnce(rule.EntryCount);
    if (entries >= CARDI2C_RULE_ENTRIES) {
        return;
    }
    const int n = entries + 1;
    rule.EntryCount = static_cast<std::uint16_t>(n);
    StepDone();
    RuleEntry& entry = rule.Entries[n - 1];
    entry.RegA = regA;
    entry.RegB = regB;
    entry.AndMask = andMask;
    entry.OrValue = orValue;
    StepDone();
}

int SharedRuleTable::Remove(int i, int count) {
    for (int k = i + 1; k <= count; ++k) {
        std::memcpy(&Rule(k - 1), &Rule(k), sizeof(SharedRule));
    }
    StepDone();
    block_.RuleCount = static_cast<std::int16_t>(count - 1);
    StepDone();
    return count - 1;
}

void SharedRuleTable::DeleteSharedRule(const base::String& name) {
    const int count = RulesInUse();
    if (const int i = Find(name, count); i != 0) {
        Remove(i, count);
    }
}

std::int32_t SharedRuleTable::Append(int k, const base::String& name, std::uint16_t port,
                                     const base::RegisterSet& registers, std::uint16_t mask,
                                     std::uint16_t value, std::span<const RuleEntry> entries) {
    // Record k lies past the count until the count takes it in: it is
    // written field by field, and no other user of the block reads it
    // half made.
    SharedRule& rule = Rule(k);
    const std::string_view bytes = name.Bytes().substr(0, CARDI2C_RULE_NAME_MAX);
    rule.Name[0] = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(rule.Name + 1, bytes.data(), bytes.size());
    rule.WatchPort = port;
    std::memcpy(rule.WatchRegs, registers.Bytes.data(), sizeof rule.WatchRegs);
    rule.WatchMask = mask;
    rule.WatchValue = value;
    const std::size_t count = std::min<std::size_t>(entries.size(), CARDI2C_RULE_ENTRIES);
    rule.EntryCount = static_cast<std::uint16_t>(count);
    if (count != 0) {  // an empty span's data() may be null
        std::memcpy(rule.Entries, entries.data(), count * sizeof(RuleEntry));
    }
    StepDone();
    block_.RuleCount = static_cast<std::int16_t>(k);
    StepDone();
    return k;
}

std::int32_t SharedRuleTable::AddSharedRule(const base::String& name, std::uint16_t port,
                                            const base::RegisterSet& registers, std::uint16_t mask,
                                            std::uint16_t value,
                                            std::span<const RuleEntry> entries) {
    const std::int16_t count = ReadOnce(block_.RuleCount);
    if (count >= CARDI2C_RULE_CAPACITY) {
        return 0;
    }
    return Append(InUse(count) + 1, name, port, registers, mask, value, entries);
}

std::int32_t SharedRuleTable::PutSharedRule(const base::String& name, std::uint16_t port,
                                            const base::RegisterSet& registers, std::uint16_t mask,
                                            std::uint16_t value,
                                            std::span<const RuleEntry> entries) {
    const std::int16_t count = ReadOnce(block_.RuleCount);
    int inUse = InUse(count);
    if (const int i = Find(name, inUse); i != 0) {
        inUse = Remove(i, inUse);
    } else if (count >= CARDI2C_RULE_CAPACITY) {
        return 0;
    }
    return Append(inUse + 1, name, port, registers, mask, value, entries);
}

bool SharedRuleTable::SharedRuleExists(const base::String& name) const {
    return Find(name) != 0;
}

}  // namespace common

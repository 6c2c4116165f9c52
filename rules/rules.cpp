// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "rules/rules.h"

#include <algorithm>

#include "common/rules_file.h"
#include "common/shared_rules.h"

namespace rules {

namespace {

namespace rules_file = common::rules_file;
using base::String;

}  // namespace

// Frees every entry of that name and leaves the others in their places, so free entries can lie
// between used ones.
void Rules::ForgetRegistered(const String& name) {
    for (int n = 1; n <= RuleRegistry::kSize; ++n) {
        if (registry_.Entry(n).Name == name) {
            registry_.Entry(n) = RegistryEntry{};
        }
    }
}

void Rules::WithRulesFile(const std::function<void(common::ProfileAccessor&)>& use) const {
    if (oneWrite_ != nullptr) {
        use(*oneWrite_);
    } else {
        use(*profiles_.Open(rules_file::kFileName));
    }
}

void Rules::InOneWrite(const std::function<void()>& steps) {
    if (SharedPtr() == nullptr || oneWrite_ != nullptr) {
        steps();  // nothing reaches the file, or it is gathered already
        return;
    }
    const RuleRegistry before = registry_;
    try {
        profiles_.WriteOnce(rules_file::kFileName, [&](common::ProfileAccessor& file) {
            oneWrite_ = &file;
            steps();
            oneWrite_ = nullptr;
        });
    } catch (...) {
        // Nothing was written: the registry holds no rule of these steps.
        oneWrite_ = nullptr;
        registry_ = before;
        throw;
    }
}

void Rules::DeleteRule(bool Persistent, const String& name) {
    if (SharedPtr() == nullptr) {
        return;
    }
    if (Persistent) {
        WithRulesFile([&](common::ProfileAccessor& file) { rules_file::EraseRule(file, name); });
        ForgetRegistered(name);
    } else {
        const TableLock lock(block_);
        if (SharedPtr() != nullptr) {
            common::SharedRuleTable(*SharedPtr()).DeleteSharedRule(name);
        }
    }
}

bool Rules::RuleExists(bool Persistent, const String& name) {
    if (SharedPtr() == nullptr) {
        return false;
    }
    if (Persistent) {
        bool present = false;
        WithRulesFile(
            [&](common::ProfileAccessor& file) { present = rules_file::IsPresent(file, name); });
        return present;
    }
    const TableLock lock(block_);
    return SharedPtr() != nullptr && common::SharedRuleTable(*SharedPtr()).SharedRuleExists(name);
}

RuleId Rules::AddRule(bool Persistent, const String& name, std::uint16_t port,
                      const base::RegisterSet& registers, std::uint16_t mask, std::uint16_t value) {
    if (SharedPtr() == nullptr) {
        return 0;
    }
    if (!Persistent) {
        // The old rule's removal and the new one's addition, seen as one.
        const TableLock lock(block_);
        DeleteRule(Persistent, name);
        ForgetRegistered(name);
        return SharedPtr() != nullptr ? common::SharedRuleTable(*SharedPtr())
                                            .AddSharedRule(name, port, registers, mask, value)
                                      : 0;
    }
    DeleteRule(Persistent, name);
    WithRulesFile([&](common::ProfileAccessor& file) {
        rules_file::WriteRuleHead(file, name, port, mask, value, registers);
    });
    RuleId newId = 0;
    for (int n = 1; n <= RuleRegistry::kSize; ++n) {
        newId = std::max(newId, registry_.Entry(n).ID);
    }
    ++newId;
    for (int n = 1; n <= RuleRegistry::kSize; ++n) {
        RegistryEntry& entry = registry_.Entry(n);
        if (entry.ID == 0) {
            entry = RegistryEntry{name, newId, 0};
            return newId;
        }
    }
    // A full registry: the rule is in the file, but no RuleId of it may
    // reach AddRuleEntry, which would hand it to the shared table.
    return 0;
}

RuleId Rules::PutSharedRule(const String& name, std::uint16_t port,
                            const base::RegisterSet& registers, std::uint16_t mask,
                            std::uint16_t value, std::span<const RuleEntry> entries) {
    if (SharedPtr() == nullptr) {
        return 0;
    }
    const TableLock lock(block_);
    ForgetRegistered(name);
    SharedBlock* block = SharedPtr();
    return block != nullptr ? common::SharedRuleTable(*block).PutSharedRule(name, port, registers,
                                                                            mask, value, entries)
                            : 0;
}

void Rules::AddRuleEntry(RuleId ruleId, std::uint16_t regA, std::uint16_t regB,
                         std::uint16_t andMask, std::uint16_t orValue) {
    if (SharedPtr() == nullptr) {
        return;
    }
    for (int n = 1; n <= RuleRegistry::kSize; ++n) {
        RegistryEntry& entry = registry_.Entry(n);
        if (entry.ID == 0 || entry.ID != ruleId) {
            continue;
        }
        if (entry.RegCount >= rules_file::kMaxEntryKeys) {
            return;  // entry keys stop at the last number; an earlier one is never overwritten
        }
        WithRulesFile([&](common::ProfileAccessor& file) {
            ++entry.RegCount;
            rules_file::WriteRuleEntry(file, entry.Name, entry.RegCount,
                                       {regA, regB, andMask, orValue});
        });
        return;
    }
    const TableLock lock(block_);
    if (SharedPtr() != nullptr) {
        common::SharedRuleTable(*SharedPtr()).AddSharedEntry(ruleId, regA, regB, andMask, orValue);
    }
}

}  // namespace rules

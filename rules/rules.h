// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The public rule operations: named watch rules in the library's shared
// table, or persistent ones in the rules file busrules.ini with the run's
// registry of the persistent rules it made.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/register_set.h"
#include "base/short_string.h"
#include "common/profile_file.h"
#include "rules/rule_registry.h"
#include "rules/shared_block_source.h"

namespace rules {

// A registry ID for a persistent rule, the table index for a shared one.
using RuleId = std::int32_t;

class Rules {
  public:
    Rules(const SharedBlockSource& block, RuleRegistry& registry,
          const common::ProfileDirectory& profiles)
        : block_(block), registry_(registry), profiles_(profiles) {}

    // A failed write to the rules file throws common::ProfileWriteError;
    // what was done before it stays done.
    RuleId AddRule(bool Persistent, const base::String& name, std::uint16_t port,
                   const base::RegisterSet& registers, std::uint16_t mask, std::uint16_t value);
    void AddRuleEntry(RuleId ruleId, std::uint16_t regA, std::uint16_t regB, std::uint16_t andMask,
                      std::uint16_t orValue);
    // A shared rule with its entries in place of the earlier one of that
    // name, as AddRule(false, ...) and an AddRuleEntry for each entry make
    // it, but written in one step under one lock: the rule's index in the
    // table, 0 when none was added.
    RuleId PutSharedRule(const base::String& name, std::uint16_t port,
                         const base::RegisterSet& registers, std::uint16_t mask,
                         std::uint16_t value, std::span<const RuleEntry> entries);
    void DeleteRule(bool Persistent, const base::String& name);
    bool RuleExists(bool Persistent, const base::String& name);

    // Runs `steps`, persistent rule operations of one action of the user's,
    // so that all they write reaches the rules file in one write: the file
    // is as before or as after them, whatever stops the program meanwhile,
    // byte for byte as the same operations one by one leave it. A failed
    // write throws common::ProfileWriteError with nothing written and the
    // registry as it was.
    void InOneWrite(const std::function<void()>& steps);

    // Holds the shared table's lock across several operations, so that an
    // edit of several steps (a rule and its entries) is seen whole by every
    // other user of the block. Each operation takes the lock anyway.
    TableLock HoldSharedTable() const { return TableLock(block_); }
    // The shared block that the shared rules go to; nullptr without one.
    SharedBlock* SharedTable() const { return SharedPtr(); }

  private:
    SharedBlock* SharedPtr() const { return block_.SharedPtr(); }
    void ForgetRegistered(const base::String& name);
    // Runs `use` on the rules file: the accessor that InOneWrite gathers
    // into, or one of its own.
    void WithRulesFile(const std::function<void(common::ProfileAccessor&)>& use) const;

    const SharedBlockSource& block_;
    RuleRegistry& registry_;
    const common::ProfileDirectory& profiles_;
    common::ProfileAccessor* oneWrite_ = nullptr;  // within InOneWrite
};

}  // namespace rules

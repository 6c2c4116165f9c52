// The public rule operations: named watch rules in the library's shared
// table, or persistent ones in the rules file busrules.ini with the run's
// registry of the persistent rules it made.
#pragma once

#include <cstdint>

#include "app/library_link.h"
#include "base/register_set.h"
#include "base/short_string.h"
#include "platform/profile_file.h"
#include "rules/rule_registry.h"

namespace rules {

// A registry ID for a persistent rule, the table index for a shared one.
using RuleId = std::int32_t;

inline constexpr std::string_view kRulesFile = "busrules.ini";
inline constexpr int kMaxEntryKeys = 99;  // "Reg1" to "Reg99"

class Rules {
  public:
    Rules(const app::LibraryLink& link, RuleRegistry& registry,
          const platform::ProfileDirectory& profiles)
        : link_(link), registry_(registry), profiles_(profiles) {}

    // A failed write to the rules file throws platform::ProfileWriteError;
    // what was done before it stays done.
    RuleId AddRule(bool Persistent, const base::String& name, std::uint16_t port,
                   const base::RegisterSet& registers, std::uint16_t mask, std::uint16_t value);
    void AddRuleEntry(RuleId ruleId, std::uint16_t regA, std::uint16_t regB, std::uint16_t andMask,
                      std::uint16_t orValue);
    void DeleteRule(bool Persistent, const base::String& name);
    bool RuleExists(bool Persistent, const base::String& name);

  private:
    SharedBlock* SharedPtr() const { return link_.SharedPtr(); }
    void ForgetRegistered(const base::String& name);

    const app::LibraryLink& link_;
    RuleRegistry& registry_;
    const platform::ProfileDirectory& profiles_;
};

}  // namespace rules

// What the library does with watch rules: it applies the shared table to
// every write it carries, and loads the persistent rules of busrules.ini
// into the table when the block is made (or on `cardi2c apply`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backend.h"
#include "platform/profile_file.h"
#include "rules/shared_rules.h"

namespace cardi2c {

// Changes the data bytes of a write to `port` as the table's rules say:
// for each data byte, going to register t (the pointer byte plus its place),
// each rule watching t on that port applies every entry with RegA <= t <=
// RegB as (byte AND AndMask) OR OrValue, low bytes, rule after rule.
void ApplyRules(rules::SharedRuleTable& table, std::uint16_t port, std::uint8_t* bytes,
                std::size_t count);

// Puts every rule that busrules.ini lists as present into the table, each
// in the place of the first shared rule of its name. Rules that cannot be
// read are skipped with a warning on stderr. Returns the indexes filled.
std::vector<int> LoadPersistentRules(rules::SharedRuleTable& table,
                                     const platform::Profiles& profiles);

// Applies a rule's entries once to its device: read, change, write.
void ApplyOnce(const SharedRule& rule, Backend& backend);

}  // namespace cardi2c

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The persistent rules of busrules.ini, which the library loads into the
// shared table when the block is made (or on `cardi2c apply`). Reading the
// file and putting its rules into the table are apart, so that the block's
// lock is held only for the second.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cardi2c.h"
#include "common/profile_file.h"
#include "common/rules_file.h"
#include "common/shared_rules.h"

namespace cardi2c {

// A rule of the file, under the name its section has there.
struct PersistentRule {
    std::string Name;
    common::rules_file::FileRule Rule;
};

// Reads, once, every rule that busrules.ini lists as present. Rules that
// cannot be read are skipped with a warning on stderr. Nullopt, with a
// warning, when the file exists but cannot be read.
std::optional<std::vector<PersistentRule>> ReadPersistentRules(const common::Profiles& profiles);

// Puts the rules into the table, each in the place of the shared rules of
// its name in any case. When the table is full, says so once and stops.
// Appends the rules as they now stand in the table to `loaded` (copies: a
// later rule may move an earlier one). Where `loaded` has room for
// CARDI2C_RULE_CAPACITY rules, nothing is allocated: the block's lock is
// held meanwhile.
void PutPersistentRules(common::SharedRuleTable& table, const std::vector<PersistentRule>& rules,
                        std::vector<SharedRule>& loaded);
// The same, giving the rules loaded.
std::vector<SharedRule> PutPersistentRules(common::SharedRuleTable& table,
                                           const std::vector<PersistentRule>& rules);

}  // namespace cardi2c

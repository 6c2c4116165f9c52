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
// its name in any case, until the table is full. Appends the rules as they
// now stand in the table to `loaded` (copies: a later rule may move an
// earlier one), and gives how many rules did not fit (0: all did). Where
// `loaded` has room for CARDI2C_RULE_CAPACITY rules, nothing is allocated:
// the block's lock is held meanwhile, and the caller says what did not fit
// (SayTableFull) once it is let go.
std::size_t PutPersistentRules(common::SharedRuleTable& table,
                               const std::vector<PersistentRule>& rules,
                               std::vector<SharedRule>& loaded);
// That `left` rules of the rules file were not loaded, the table being full.
void SayTableFull(std::size_t left);
// The same, giving the rules loaded, and saying at once what did not fit.
std::vector<SharedRule> PutPersistentRules(common::SharedRuleTable& table,
                                           const std::vector<PersistentRule>& rules);

}  // namespace cardi2c

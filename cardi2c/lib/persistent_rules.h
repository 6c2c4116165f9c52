// The persistent rules of busrules.ini, which the library loads into the
// shared table when the block is made (or on `cardi2c apply`).
#pragma once

#include <optional>
#include <vector>

#include "cardi2c.h"
#include "common/profile_file.h"
#include "common/shared_rules.h"

namespace cardi2c {

// Puts every rule that busrules.ini lists as present into the table, under
// the name its section has in the file, each in the place of the first
// shared rule of that name. Rules that cannot be read are skipped with a
// warning on stderr. Returns the rules as loaded (copies: a later rule may
// move an earlier one in the table), or nullopt, with a warning, when the
// file exists but cannot be read.
std::optional<std::vector<SharedRule>> LoadPersistentRules(common::SharedRuleTable& table,
                                                           const common::Profiles& profiles);

}  // namespace cardi2c

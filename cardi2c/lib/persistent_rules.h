// The persistent rules of busrules.ini, which the library loads into the
// shared table when the block is made (or on `cardi2c apply`).
#pragma once

#include <vector>

#include "common/profile_file.h"
#include "common/shared_rules.h"

namespace cardi2c {

// Puts every rule that busrules.ini lists as present into the table, each
// in the place of the first shared rule of its name. Rules that cannot be
// read are skipped with a warning on stderr. Returns the indexes filled.
std::vector<int> LoadPersistentRules(common::SharedRuleTable& table,
                                     const common::Profiles& profiles);

}  // namespace cardi2c

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The commands on the library's shared block: its rule table, its version,
// the failures it injects, the persistent rules ("SECAM on startup" among
// them) and the state at boot.
#pragma once

#include <string>

#include "cardi2c.h"
#include "cardi2c/tool/command_line.h"

namespace cardi2c_tool {

// The rule table of `block` as 'cardi2c rules' prints it: the count as it
// stands, then each rule in use, its name, watched registers and entries.
// Other programs write the table: the rules, a name and the entries are
// read no further than the records reach.
std::string RulesText(SharedBlock& block);

// rules: prints the shared rule table, read under the block's lock.
int Rules(const Invocation& call, const std::string& bus);
// version N: sets the shared block's version.
int SetVersion(const Invocation& call, const std::string& bus);
// fail STATUS [COUNT]: makes the next COUNT transfers fail with STATUS.
int Fail(const Invocation& call, const std::string& bus);
// apply: loads the persistent rules and applies them.
int Apply(const Invocation& call, const std::string& bus);
// reset: the block as at boot.
int Reset(const Invocation& call, const std::string& bus);
// startup: whether the rules file holds "SECAM on startup"; startup
// secam|off: sets or clears it, as normflip's check box does.
int Startup(const Invocation& call, const std::string& bus);

}  // namespace cardi2c_tool

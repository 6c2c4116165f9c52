// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The commands on the decoder's registers: get, set, dump, poke and
// standard, each on the bus that the command line chose.
#pragma once

#include <string>

#include "cardi2c/tool/command_line.h"

namespace cardi2c_tool {

// get REG: prints the register's value.
int Get(const Invocation& call, const std::string& bus);
// set REG VALUE: writes the register, then reads it back and says why it
// holds another value, if it does.
int Set(const Invocation& call, const std::string& bus);
// dump: prints all 256 registers in i2cdump's grid.
int Dump(const Invocation& call, const std::string& bus);
// standard: prints the decoder's standard as the device has it;
// standard pal|secam: switches it as normflip's button does, the rule
// NORMFLIP with it, and prints what the device then has.
int Standard(const Invocation& call, const std::string& bus);
// poke REG VALUE: sets a register of the simulated decoder directly.
int Poke(const Invocation& call, const std::string& bus);

}  // namespace cardi2c_tool

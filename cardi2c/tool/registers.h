// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What cardi2c makes of the decoder's registers: i2cdump's grid, and which
// watch rules rewrite a byte on its way to a register.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cardi2c.h"

namespace cardi2c_tool {

// All 256 registers as i2cdump shows them: a header, then sixteen rows of
// sixteen bytes in hexadecimal and the same bytes as characters ("." for
// 0x00 and 0xff, "?" for other unprintable ones); "XX" and "X" where a
// register could not be read.
std::string DumpTable(const std::array<std::optional<std::uint8_t>, 256>& registers);

// What the rules of the table make of `value` written to register `reg` of
// the device at `port`, and the names of those that changed it, in the
// order the library applies them, each made safe for a terminal.
struct Rewrite {
    std::uint8_t value;
    std::vector<std::string> rules;
};
Rewrite RewriteByRules(SharedBlock& block, std::uint16_t port, std::uint8_t reg,
                       std::uint8_t value);

}  // namespace cardi2c_tool

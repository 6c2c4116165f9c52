// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/registers.h"

#include <cstdio>

#include "common/escaped.h"
#include "common/shared_rules.h"

namespace cardi2c_tool {

// Formats a full set of register values as a text grid, and works out what the rule table makes of
// a byte bound for a register. The two functions share no state and only return their results;
// printing or writing them is left to the caller.
std::string DumpTable(const std::array<std::optional<std::uint8_t>, 256>& registers) {
    std::string table = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n";
    for (int row = 0; row < 256; row += 16) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%02x:", row);
        table += cell;
        std::string characters;
        for (int reg = row; reg < row + 16; ++reg) {
            const std::optional<std::uint8_t>& value = registers[static_cast<std::size_t>(reg)];
            if (!value) {
                table += " XX";
                characters += 'X';
                continue;
            }
            std::snprintf(cell, sizeof cell, " %02x", *value);
            table += cell;
            // 0xFF has to be tested here, before the range check below, which would otherwise turn
            // it into "?".
            if (*value == 0x00 || *value == 0xFF) {
                characters += '.';
            } else if (*value < 0x20 || *value >= 0x7F) {
                characters += '?';
            } else {
                characters += static_cast<char>(*value);
            }
        }
        table += "    " + characters + "\n";
    }
    return table;
}

Rewrite RewriteByRules(SharedBlock& block, std::uint16_t port, std::uint8_t reg,
                       std::uint8_t value) {
    const common::SharedRuleTable table(block);
    Rewrite rewrite{value, {}};
    // Rules are numbered from 1, and their order matters, since each one works on the value the
    // earlier ones left.
    for (int k = 1; k <= table.RulesInUse(); ++k) {
        const SharedRule& rule = table.Rule(k);
        if (rule.WatchPort != port) {
            continue;
        }
        const std::uint8_t changed = common::Rewritten(rule, reg, rewrite.value);
        // Compared with the value just before this rule, not the original: if one rule turns 0x10
        // into 0x12 and the next turns it back, both are named though the byte ends unchanged.
        if (changed != rewrite.value) {
            rewrite.rules.push_back(common::Escaped(common::StoredName(rule).Bytes()));
            rewrite.value = changed;
        }
    }
    return rewrite;
}

}  // namespace cardi2c_tool

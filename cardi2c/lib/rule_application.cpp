// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/rule_application.h"

#include <cstdio>

namespace cardi2c {

void ApplyRules(const common::SharedRuleTable& table, std::uint16_t port, std::uint8_t* bytes,
                std::size_t count) {
    if (count < 2) {
        return;  // a pointer alone carries no data
    }
    const int rules = table.RulesInUse();
    for (int k = 1; k <= rules; ++k) {
        const SharedRule& rule = table.Rule(k);
        if (rule.WatchPort != port) {
            continue;
        }
        for (std::size_t i = 1; i < count; ++i) {
            const auto target = static_cast<std::uint8_t>(bytes[0] + (i - 1));
            bytes[i] = common::Rewritten(rule, target, bytes[i]);
        }
    }
}

void ApplyOnce(const SharedRule& rule, Backend& backend) {
    const int entries = common::EntriesInUse(rule);
    for (int n = 1; n <= entries; ++n) {
        const RuleEntry& entry = rule.Entries[n - 1];
        for (unsigned reg = entry.RegA; reg <= entry.RegB && reg <= 0xFF; ++reg) {
            if (!common::Watches(rule, static_cast<std::uint8_t>(reg))) {
                continue;  // as on a write: only the registers the rule watches
            }
            std::uint8_t pointer = static_cast<std::uint8_t>(reg);
            std::uint8_t value = 0;
            if (backend.Transfer({0, rule.WatchPort, 0, 1, 1, &pointer, &value}) != 0) {
                std::fprintf(stderr, "cardi2c: could not read register 0x%02X to apply a rule\n",
                             reg);
                continue;
            }
            const std::uint8_t changed[2] = {
                pointer, static_cast<std::uint8_t>((value & (entry.AndMask & 0xFF)) |
                                                   (entry.OrValue & 0xFF))};
            if (backend.Transfer({0, rule.WatchPort, 0, 2, 0, changed, nullptr}) != 0) {
                std::fprintf(stderr, "cardi2c: could not write register 0x%02X to apply a rule\n",
                             reg);
            }
        }
    }
}

}  // namespace cardi2c

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/rule_application.h"

#include <cstdio>

namespace cardi2c {

// The bytes are changed in place and their number stays the same. Rules run in table order, each
// on what the one before it left, so the order of the table can change the result.
void ApplyRules(const common::SharedRuleTable& table, std::uint16_t port,
                std::span<std::uint8_t> bytes) {
    if (bytes.size() < 2) {
        return;  // a pointer alone carries no data
    }
    const int rules = table.RulesInUse();
    for (int k = 1; k <= rules; ++k) {
        const SharedRule& rule = table.Rule(k);
        if (rule.WatchPort != port) {
            continue;
        }
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            // The cast wraps the register as the device's pointer does: with bytes[0] = 0xFF, the
            // byte at i = 1 goes to 0xFF and the one at i = 2 to 0x00.
            const auto target = static_cast<std::uint8_t>(bytes[0] + (i - 1));
            bytes[i] = common::Rewritten(rule, target, bytes[i]);
        }
    }
}

std::uint16_t ApplyOnce(const SharedRule& rule,
                        const std::function<std::uint16_t(const BusRequest&)>& transfer,
                        std::string& failed) {
    std::uint16_t first = 0;
    // Only the first failure is kept; later ones leave both `first` and `failed` alone.
    const auto note = [&](std::uint16_t status, const char* verb, unsigned reg) {
        if (first == 0) {
            char what[40];
            std::snprintf(what, sizeof what, "%s register 0x%02X", verb, reg);
            first = status;
            failed = what;
        }
    };
    const int entries = common::EntriesInUse(rule);
    for (int n = 1; n <= entries; ++n) {
        const RuleEntry& entry = rule.Entries[n - 1];
        // `reg` is wider than a byte so that the loop can end after 0xFF, where an 8-bit counter
        // would wrap to 0 and go on. An entry with RegA above RegB does nothing.
        for (unsigned reg = entry.RegA; reg <= entry.RegB && reg <= 0xFF; ++reg) {
            if (!common::Watches(rule, static_cast<std::uint8_t>(reg))) {
                continue;  // as on a write: only the registers the rule watches
            }
            std::uint8_t pointer = static_cast<std::uint8_t>(reg);
            std::uint8_t value = 0;
            if (const std::uint16_t status =
                    transfer({0, rule.WatchPort, 0, 1, 1, &pointer, &value});
                status != 0) {
                note(status, "read", reg);
                continue;
            }
            // Pointer and new value go out in one write. A value of 0x5A with AndMask 0xF0 and
            // OrValue 0x05 becomes 0x50, then 0x55. Where entries overlap, the later one reads
            // back what the earlier one wrote.
            const std::uint8_t changed[2] = {
                pointer, static_cast<std::uint8_t>((value & (entry.AndMask & 0xFF)) |
                                                   (entry.OrValue & 0xFF))};
            if (const std::uint16_t status =
                    transfer({0, rule.WatchPort, 0, 2, 0, changed, nullptr});
                status != 0) {
                note(status, "write", reg);
            }
        }
    }
    return first;
}

}  // namespace cardi2c

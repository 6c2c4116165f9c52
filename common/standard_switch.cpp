// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/standard_switch.h"

#include "common/rules_file.h"

namespace common {

namespace {

template <std::size_t N>
void AddEntries(SwitchSteps& steps, std::int32_t ruleId, const std::array<EntryWords, N>& entries) {
    for (const EntryWords& entry : entries) {
        steps.AddRuleEntry(ruleId, entry);
    }
}

}  // namespace

void SwitchStandard(bool ToSecam, SwitchSteps& steps) {
    // Other programs use the decoder and the table at the same time: the
    // whole switch, from its read to its write, runs under one hold of the
    // block's lock, so that no other program's transfer or edit comes in
    // between (the rule and its entries are seen whole, with the register
    // that goes with them). A box that waits for the user lets go of the
    // lock while it is up (the window's app::UnlockedBoxes).
    steps.WithTableHeld([&] {
        std::uint8_t format = steps.ReadFormat() & kKeptBits;
        if (ToSecam) {
            format |= kSecamCode;
            steps.ShowCaption(base::Ascii("&PAL"));
        } else {
            format |= kPalCode;
            steps.ShowCaption(base::Ascii("&SECAM"));
        }
        // The shared index fits the table's 16-bit count; it is kept as
        // such and widened with its sign for each entry.
        const auto ruleId = static_cast<std::int16_t>(
            steps.AddRule(base::Ascii(kStandardRuleName), DecoderAddress, WatchedRegisters, 0, 0));
        if (ToSecam) {
            AddEntries(steps, ruleId, SecamEntries);
        } else {
            AddEntries(steps, ruleId, PalEntries);
        }
        steps.WriteFormat(FormatRegister, format);
    });
}

void SetStartupSecamRule(const ProfileDirectory& profiles, bool on) {
    const base::String name = base::Ascii(kStandardRuleName);
    // One write: the rule is in the file whole or not at all.
    profiles.WriteOnce(rules_file::kFileName, [&](ProfileAccessor& file) {
        rules_file::EraseRule(file, name);
        if (!on) {
            return;
        }
        rules_file::WriteRuleHead(file, name, DecoderAddress, 0, 0, WatchedRegisters);
        int number = 0;
        for (const EntryWords& e : SecamEntries) {
            rules_file::WriteRuleEntry(file, name, ++number,
                                       {e.RegA, e.RegB, e.AndMask, e.OrValue});
        }
    });
}

bool StartupSecamRuleSet(const ProfileDirectory& profiles) {
    return rules_file::IsPresent(*profiles.Open(rules_file::kFileName),
                                 base::Ascii(kStandardRuleName));
}

}  // namespace common

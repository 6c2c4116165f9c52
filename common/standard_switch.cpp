// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/standard_switch.h"

#include "common/rules_file.h"

namespace common {

namespace {

// Made once: a string is 256 bytes to clear each time it is made.
constexpr base::String kRuleName = base::Ascii(kStandardRuleName);
constexpr base::String kToPalCaption = base::Ascii("&PAL");
constexpr base::String kToSecamCaption = base::Ascii("&SECAM");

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
            steps.ShowCaption(kToPalCaption);
        } else {
            format |= kPalCode;
            steps.ShowCaption(kToSecamCaption);
        }
        steps.PutRule(kRuleName, DecoderAddress, WatchedRegisters, 0, 0,
                      ToSecam ? std::span<const EntryWords>(SecamEntries)
                              : std::span<const EntryWords>(PalEntries));
        steps.WriteFormat(FormatRegister, format);
    });
}

void SetStartupSecamRule(const ProfileDirectory& profiles, bool on) {
    const base::String name = base::Ascii(kStandardRuleName);
    rules_file::EraseRule(*profiles.Open(rules_file::kFileName), name);
    if (!on) {
        return;
    }
    rules_file::WriteRuleHead(*profiles.Open(rules_file::kFileName), name, DecoderAddress, 0, 0,
                              WatchedRegisters);
    int number = 0;
    for (const EntryWords& e : SecamEntries) {
        rules_file::WriteRuleEntry(*profiles.Open(rules_file::kFileName), name, ++number,
                                   {e.RegA, e.RegB, e.AndMask, e.OrValue});
    }
}

bool StartupSecamRuleSet(const ProfileDirectory& profiles) {
    return rules_file::IsPresent(*profiles.Open(rules_file::kFileName),
                                 base::Ascii(kStandardRuleName));
}

}  // namespace common

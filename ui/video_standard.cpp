// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "ui/video_standard.h"

namespace ui {

namespace {

using common::DecoderAddress;
using common::FormatRegister;
using common::kPalCode;
using common::kSecamCode;

const base::String kRuleName = base::Ascii("NORMFLIP");

bool IsPal(std::uint8_t format) {
    return (format & common::kStandardBits) == kPalCode;
}

}  // namespace

bool VideoStandard::IsPalSelected() {
    return IsPal(transfers_.ReadRegister(FormatRegister));
}

void VideoStandard::SetSwitchCaption(Captioned& button) {
    button.SetCaption(
        base::Ascii(IsPal(transfers_.ReadRegister(FormatRegister)) ? "&SECAM" : "&PAL"));
}

void VideoStandard::RefreshSwitchCaption(Captioned& button) {
    if (const auto format = transfers_.PeekRegister(FormatRegister)) {
        button.SetCaption(base::Ascii(IsPal(*format) ? "&SECAM" : "&PAL"));
    }
}

void VideoStandard::ReplaceSharedRule(bool ToSecam) {
    // The shared index fits the table's 16-bit count; it is kept as such and
    // widened with its sign for each entry.
    const auto ruleId = static_cast<std::int16_t>(
        rules_.AddRule(false, kRuleName, DecoderAddress, WatchedRegisters, 0, 0));
    auto addEntries = [&](const auto& entries) {
        for (const EntryWords& e : entries) {
            rules_.AddRuleEntry(static_cast<rules::RuleId>(ruleId), e.RegA, e.RegB, e.AndMask,
                                e.OrValue);
        }
    };
    if (ToSecam) {
        addEntries(SecamEntries);
    } else {
        addEntries(PalEntries);
    }
}

void VideoStandard::SwitchStandard(bool ToSecam, Captioned& button) {
    // Other programs use the decoder and the table at the same time: the
    // whole switch, from its read to its write, runs under one hold of the
    // block's lock, so that no other program's transfer or edit comes in
    // between (the rule and its entries are seen whole, and with the
    // register that goes with them). A box that waits for the user lets go
    // of it meanwhile (app::UnlockedBoxes).
    const rules::TableLock table = rules_.HoldSharedTable();
    std::uint8_t format = transfers_.ReadRegister(FormatRegister) & kKeptBits;
    if (ToSecam) {
        format |= kSecamCode;
        button.SetCaption(base::Ascii("&PAL"));
    } else {
        format |= kPalCode;
        button.SetCaption(base::Ascii("&SECAM"));
    }
    ReplaceSharedRule(ToSecam);
    base::String bytes;
    bytes += static_cast<char>(FormatRegister);
    bytes += static_cast<char>(format);
    transfers_.I2CWrite(DecoderAddress, bytes);
}

void VideoStandard::ToggleStandard(Captioned& button) {
    // The read that chooses the direction is the switch's too.
    const rules::TableLock table = rules_.HoldSharedTable();
    SwitchStandard(IsPalSelected(), button);
}

bool VideoStandard::IsStartupSecam() {
    return rules_.RuleExists(true, kRuleName);
}

void VideoStandard::SetStartupSecam(bool On) {
    if (!On) {
        rules_.DeleteRule(true, kRuleName);
        return;
    }
    const rules::RuleId ruleId =
        rules_.AddRule(true, kRuleName, DecoderAddress, WatchedRegisters, 0, 0);
    for (const EntryWords& e : SecamEntries) {
        rules_.AddRuleEntry(ruleId, e.RegA, e.RegB, e.AndMask, e.OrValue);
    }
}

}  // namespace ui

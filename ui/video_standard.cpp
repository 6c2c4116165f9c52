// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "ui/video_standard.h"

namespace ui {

namespace {

using common::DecoderAddress;
using common::FormatRegister;
using common::kPalCode;

const base::String kRuleName = base::Ascii(common::kStandardRuleName);

bool IsPal(std::uint8_t format) {
    return (format & common::kStandardBits) == kPalCode;
}

// The window's way through the switch: the program's transfers, with their
// boxes, and its rule operations.
class ProgramSteps final : public common::SwitchSteps {
  public:
    ProgramSteps(bus::Transfers& transfers, rules::Rules& rules, Captioned& button)
        : transfers_(transfers), rules_(rules), button_(button) {}

    std::uint8_t ReadFormat() override { return transfers_.ReadRegister(FormatRegister); }
    void ShowCaption(const base::String& caption) override { button_.SetCaption(caption); }
    void WithTableHeld(const std::function<void()>& edit) override {
        const rules::TableLock table = rules_.HoldSharedTable();
        edit();
    }
    std::int32_t AddRule(const base::String& name, std::uint16_t port,
                         const base::RegisterSet& registers, std::uint16_t mask,
                         std::uint16_t value) override {
        return rules_.AddRule(false, name, port, registers, mask, value);
    }
    void AddRuleEntry(std::int32_t ruleId, const EntryWords& e) override {
        rules_.AddRuleEntry(ruleId, e.RegA, e.RegB, e.AndMask, e.OrValue);
    }
    void WriteFormat(std::uint8_t reg, std::uint8_t format) override {
        base::String bytes;
        bytes += static_cast<char>(reg);
        bytes += static_cast<char>(format);
        transfers_.I2CWrite(DecoderAddress, bytes);
    }

  private:
    bus::Transfers& transfers_;
    rules::Rules& rules_;
    Captioned& button_;
};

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

void VideoStandard::SwitchStandard(bool ToSecam, Captioned& button) {
    ProgramSteps steps(transfers_, rules_, button);
    common::SwitchStandard(ToSecam, steps);
}

void VideoStandard::ToggleStandard(Captioned& button) {
    // The read that chooses the direction is under the switch's hold too.
    const rules::TableLock table = rules_.HoldSharedTable();
    SwitchStandard(IsPalSelected(), button);
}

bool VideoStandard::IsStartupSecam() {
    return rules_.RuleExists(true, kRuleName);
}

void VideoStandard::SetStartupSecam(bool On) {
    // One click, one write of the rules file: never a rule that reads as
    // set with less than all its entries.
    rules_.InOneWrite([&] {
        if (!On) {
            rules_.DeleteRule(true, kRuleName);
            return;
        }
        const rules::RuleId ruleId =
            rules_.AddRule(true, kRuleName, DecoderAddress, WatchedRegisters, 0, 0);
        for (const EntryWords& e : SecamEntries) {
            rules_.AddRuleEntry(ruleId, e.RegA, e.RegB, e.AndMask, e.OrValue);
        }
    });
}

}  // namespace ui

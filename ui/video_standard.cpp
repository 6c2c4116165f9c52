// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "ui/video_standard.h"


namespace ui {

namespace {

using common::CaptionFor;
using common::DecoderAddress;
using common::FormatRegister;
using common::kPalCode;

const base::String kRuleName = base::Ascii(common::kStandardRuleName);

// Bits outside kStandardBits are masked off first, so they never affect the answer. Any code other
// than PAL's counts as not PAL, not just SECAM's.
bool IsPal(std::uint8_t format) {
    return (format & common::kStandardBits) == kPalCode;
}

base::String FormatBytes(std::uint8_t reg, std::uint8_t format) {
    base::String bytes;
    bytes += static_cast<char>(reg);
    bytes += static_cast<char>(format);
    return bytes;
}

// A read of FormatRegister: the button learns how it went, and a failure
// that the user asked about (`report`) shows its box. nullopt when it failed.
std::optional<std::uint8_t> ReadFormat(bus::Transfers& transfers, Captioned& button, bool report) {
    const bus::Transfers::RegisterRead read = transfers.TryReadRegister(FormatRegister);
    button.SetReadStatus(read.Status);
    if (read.Status != 0) {
        if (report) {
            transfers.ReportRead(read.Status, DecoderAddress, FormatRegister);
        }
        return std::nullopt;
    }
    return read.Value;
}

// The window's way through the switch: the program's transfers, with their
// boxes, and its rule operations.
class ProgramSteps final : public common::SwitchSteps {
  public:
    ProgramSteps(bus::Transfers& transfers, rules::Rules& rules, Captioned& button)
        : transfers_(transfers), rules_(rules), button_(button) {}

    std::optional<std::uint8_t> ReadFormat() override {
        return ui::ReadFormat(transfers_, button_, true);
    }
    void ShowCaption(const base::String& caption) override { button_.SetCaption(caption); }
    void WithTableHeld(const std::function<void()>& edit) override {
        const rules::TableLock table = rules_.HoldSharedTable();
        edit();
    }
    SharedBlock* Table() override { return rules_.SharedTable(); }
    std::int32_t AddRule(const base::String& name, std::uint16_t port,
                         const base::RegisterSet& registers, std::uint16_t mask,
                         std::uint16_t value) override {
        return rules_.AddRule(false, name, port, registers, mask, value);
    }
    void AddRuleEntry(std::int32_t ruleId, const EntryWords& e) override {
        rules_.AddRuleEntry(ruleId, e.RegA, e.RegB, e.AndMask, e.OrValue);
    }
    std::int32_t PutRule(const base::String& name, std::uint16_t port,
                         const base::RegisterSet& registers, std::uint16_t mask,
                         std::uint16_t value, std::span<const EntryWords> entries) override {
        return rules_.PutSharedRule(name, port, registers, mask, value,
                                    common::TableEntries(entries).Span());
    }
    std::uint16_t WriteFormat(std::uint8_t reg, std::uint8_t format) override {
        return transfers_.TryWrite(DecoderAddress, FormatBytes(reg, format));
    }
    std::optional<std::uint8_t> ReadBack() override {
        return ui::ReadFormat(transfers_, button_, false);
    }
    void ReportWrite(std::uint16_t status, std::uint8_t reg, std::uint8_t format) override {
        transfers_.ReportWrite(status, DecoderAddress, FormatBytes(reg, format));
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
    // A failed read has shown its box; the caption comes from its 0.
    button.SetCaption(CaptionFor(ReadFormat(transfers_, button, true).value_or(0)));
}

void VideoStandard::RefreshSwitchCaption(Captioned& button) {
    if (const auto format = ReadFormat(transfers_, button, false)) {
        button.SetCaption(CaptionFor(*format));
    }
}

void VideoStandard::SwitchStandard(bool ToSecam, Captioned& button) {
    ProgramSteps steps(transfers_, rules_, button);
    common::SwitchStandard(ToSecam, steps);
}

void VideoStandard::ToggleStandard(Captioned& button) {
    // The read that chooses the direction is under the switch's hold too.
    const rules::TableLock table = rules_.HoldSharedTable();
    const std::optional<std::uint8_t> format = ReadFormat(transfers_, button, true);
    if (!format) {
        return;  // its box is the click's one: nothing is written blind
    }
    // The caption went stale and offers what the decoder is on already
    // (another program switched it): the click shows that, and switches
    // nothing the caption did not name.
    const Offer offered = button.Offers();
    if ((offered == Offer::kSecam && !IsPal(*format)) ||
        (offered == Offer::kPal && IsPal(*format))) {
        button.SetCaption(CaptionFor(*format));
        return;
    }
    SwitchStandard(IsPal(*format), button);
}

// Looks the rule up by name alone; its entries are not compared with SecamEntries.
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

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The switch between PAL and SECAM as every program of ours makes it, the
// window's click and `cardi2c standard` alike: the top bits of the format
// register read and kept, the shared watch rule NORMFLIP of the new
// standard put in place of the old one, then the register written, all
// under one hold of the block's lock. What each program reads and writes
// through is its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "base/register_set.h"
#include "base/short_string.h"
#include "cardi2c.h"
#include "common/decoder.h"
#include "common/profile_file.h"

namespace common {

// The rule's name, shared and persistent alike.
inline constexpr const char* kStandardRuleName = "NORMFLIP";
// The bits of FormatRegister that a switch carries over.
inline constexpr auto kKeptBits = static_cast<std::uint8_t>(~kStandardBits);
static_assert(kKeptBits == 0xF8, "a switch keeps the top five bits");
inline constexpr base::RegisterSet WatchedRegisters{0x01, 0x0B, 0x19};

struct EntryWords {
    std::uint16_t RegA, RegB, AndMask, OrValue;
};

// The shared rule after a switch to SECAM, and the persistent rule of
// "SECAM on startup".
inline constexpr std::array<EntryWords, 3> SecamEntries = {{
    {0x01, 0x01, 0xF8, 0x06},
    {0x19, 0x19, 0x00, 0xA0},
    {0x0B, 0x0B, 0xFC, 0x00},
}};

// The shared rule after a switch to PAL.
inline constexpr std::array<EntryWords, 2> PalEntries = {{
    {0x01, 0x01, 0xF8, 0x03},
    {0x19, 0x19, 0x00, 0x72},
}};

static_assert(WatchedRegisters.Bytes[0] == 0x02 && WatchedRegisters.Bytes[1] == 0x08 &&
                  WatchedRegisters.Bytes[2] == 0x00 && WatchedRegisters.Bytes[3] == 0x02,
              "the watched registers are 0x01, 0x0B and 0x19");

// A rule's entries as the table keeps them (those past
// CARDI2C_RULE_ENTRIES dropped), for a way that writes the rule whole.
class TableEntries {
  public:
    explicit TableEntries(std::span<const EntryWords> entries);
    std::span<const RuleEntry> Span() const { return {words_.data(), count_}; }

  private:
    std::array<RuleEntry, CARDI2C_RULE_ENTRIES> words_;  // those past count_ unused
    std::size_t count_;
};

// What a switch goes through, in the order it does: a program's own way to
// the decoder, its rule table, and where it shows what a click will do.
class SwitchSteps {
  public:
    virtual ~SwitchSteps() = default;
    // FormatRegister as read; nullopt when the read failed, which has then
    // been reported.
    virtual std::optional<std::uint8_t> ReadFormat() = 0;
    // The switch button's new caption ("&PAL" after a switch to SECAM).
    virtual void ShowCaption(const base::String& caption) = 0;
    // Runs `edit` with the block's lock held, where there is one.
    virtual void WithTableHeld(const std::function<void()>& edit) = 0;
    // The shared block's rule table where there is one: a switch whose
    // write fails puts it back as it was.
    virtual SharedBlock* Table() = 0;
    // The shared rule, in place of the earlier one of that name: its index
    // in the table, 0 when none was added.
    virtual std::int32_t AddRule(const base::String& name, std::uint16_t port,
                                 const base::RegisterSet& registers, std::uint16_t mask,
                                 std::uint16_t value) = 0;
    virtual void AddRuleEntry(std::int32_t ruleId, const EntryWords& entry) = 0;
    // The shared rule with its entries, in place of the earlier one of that
    // name; by default AddRule, then AddRuleEntry for each entry. A way
    // that writes the rule whole in one step overrides it.
    virtual std::int32_t PutRule(const base::String& name, std::uint16_t port,
                                 const base::RegisterSet& registers, std::uint16_t mask,
                                 std::uint16_t value, std::span<const EntryWords> entries) {
        // The shared index fits the table's 16-bit count; it is kept as
        // such and widened with its sign for each entry.
        const auto ruleId = static_cast<std::int16_t>(AddRule(name, port, registers, mask, value));
        for (const EntryWords& entry : entries) {
            AddRuleEntry(ruleId, entry);
        }
        return ruleId;
    }
    // Sends the two bytes to the decoder: the status, not yet reported.
    virtual std::uint16_t WriteFormat(std::uint8_t reg, std::uint8_t format) = 0;
    // FormatRegister read again, without a report: nullopt when it failed.
    virtual std::optional<std::uint8_t> ReadBack() = 0;
    // A failed write told, once the table is back as it was.
    virtual void ReportWrite(std::uint16_t status, std::uint8_t reg, std::uint8_t format) = 0;
};

// How a switch ended.
struct SwitchOutcome {
    bool Read = false;                  // the register was read; else nothing else was done
    std::uint16_t Write = 0;            // the write's status (0 when it was not made)
    std::optional<std::uint8_t> After;  // FormatRegister read back under the same hold
};

// The read, the caption, the shared rule and the register, in that order,
// all under one hold of the block's lock. A failed read ends it there; a
// failed write puts the table back as it was, and the caption names what
// the decoder is on. `readBack`: the register is read again after a write
// that went through too, under the same hold (after a failed one it
// always is).
SwitchOutcome SwitchStandard(bool ToSecam, SwitchSteps& steps, bool readBack = false);

// The caption that offers the other standard than the one `format` is
// on: "&SECAM" while it reads PAL, otherwise "&PAL".
base::String CaptionFor(std::uint8_t format);

// "SECAM on startup" for a program without the window's rule registry (the
// cardi2c tool): the persistent SECAM rule written to the rules file, or
// deleted, with the writes and in the order of the window's check box,
// reaching the file together in one write. A failed write throws
// ProfileWriteError, with nothing written.
void SetStartupSecamRule(const ProfileDirectory& profiles, bool on);
// Whether the rules file holds it as present.
bool StartupSecamRuleSet(const ProfileDirectory& profiles);

}  // namespace common

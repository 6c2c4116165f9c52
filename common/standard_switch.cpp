// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/standard_switch.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/rules_file.h"

namespace common {

namespace {

// Made once: a string is 256 bytes to clear each time it is made.
constexpr base::String kRuleName = base::Ascii(kStandardRuleName);
constexpr base::String kToPalCaption = base::Ascii("&PAL");
constexpr base::String kToSecamCaption = base::Ascii("&SECAM");

// The rule table as it was before a switch, to put back when its write
// fails. Taken and put back under one hold of the lock: nobody else edits
// the table in between.
class SavedTable {
  public:
    explicit SavedTable(const SharedBlock* block) {
        if (block != nullptr) {
            count_ = block->RuleCount;
            // The records in use and the one after them, where a switch
            // that removes nothing adds its rule; a count out of range (a
            // damaged block) keeps them all.
            const int kept =
                count_ >= 0 && count_ < CARDI2C_RULE_CAPACITY ? count_ + 1 : CARDI2C_RULE_CAPACITY;
            kept_ = static_cast<std::size_t>(kept);
            std::copy(block->RuleTable, block->RuleTable + kept_, rules_.begin());
            saved_ = true;
        }
    }
    void PutBack(SharedBlock* block) const {
        if (block != nullptr && saved_) {
            std::copy(rules_.begin(), rules_.begin() + static_cast<std::ptrdiff_t>(kept_),
                      block->RuleTable);
            block->RuleCount = count_;
        }
    }

  private:
    bool saved_ = false;
    std::int16_t count_ = 0;
    std::size_t kept_ = 0;
    // On the stack, not the heap: a click allocates nothing for it; only
    // the records in use are copied in.
    std::array<SharedRule, CARDI2C_RULE_CAPACITY> rules_;
};

}  // namespace

TableEntries::TableEntries(std::span<const EntryWords> entries)
    : count_(std::min(entries.size(), std::size_t{CARDI2C_RULE_ENTRIES})) {
    for (std::size_t n = 0; n < count_; ++n) {
        words_[n] = {entries[n].RegA, entries[n].RegB, entries[n].AndMask, entries[n].OrValue};
    }
}

base::String CaptionFor(std::uint8_t format) {
    return base::Ascii((format & kStandardBits) == kPalCode ? "&SECAM" : "&PAL");
}

SwitchOutcome SwitchStandard(bool ToSecam, SwitchSteps& steps, bool readBack) {
    // Other programs use the decoder and the table at the same time: the
    // whole switch, from its read to its write and the read back, runs
    // under one hold of the block's lock, so that no other program's
    // transfer or edit comes in between (the rule and its entries are seen
    // whole, with the register that goes with them). A box that waits for
    // the user lets go of the lock while it is up (the window's
    // app::UnlockedBoxes): the failed write is told once the table is back.
    SwitchOutcome outcome;
    std::uint8_t format = 0;
    steps.WithTableHeld([&] {
        const std::optional<std::uint8_t> read = steps.ReadFormat();
        if (!read) {
            return;  // nothing is written from a register that could not be read
        }
        outcome.Read = true;
        format = *read & kKeptBits;
        if (ToSecam) {
            format |= kSecamCode;
            steps.ShowCaption(kToPalCaption);
        } else {
            format |= kPalCode;
            steps.ShowCaption(kToSecamCaption);
        }
        const SavedTable before(steps.Table());
        steps.PutRule(kRuleName, DecoderAddress, WatchedRegisters, 0, 0,
                      ToSecam ? std::span<const EntryWords>(SecamEntries)
                              : std::span<const EntryWords>(PalEntries));
        outcome.Write = steps.WriteFormat(FormatRegister, format);
        if (outcome.Write != 0) {
            // The decoder kept its standard: so does the table, and the
            // caption says what the decoder is on.
            before.PutBack(steps.Table());
            outcome.After = steps.ReadBack();
            steps.ShowCaption(CaptionFor(outcome.After.value_or(*read)));
        } else if (readBack) {
            outcome.After = steps.ReadBack();
        }
    });
    if (outcome.Write != 0) {
        steps.ReportWrite(outcome.Write, FormatRegister, format);
    }
    return outcome;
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

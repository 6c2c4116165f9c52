// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Which colour standard the decoder is set to; switching it together with
// the shared rule NORMFLIP that goes with each standard; and the persistent
// SECAM rule behind "SECAM on startup".
#pragma once

#include <array>
#include <cstdint>

#include "base/register_set.h"
#include "bus/transfers.h"
#include "common/decoder.h"
#include "rules/rules.h"
#include "ui/caption.h"

namespace ui {

// The bits of FormatRegister that a switch carries over.
inline constexpr auto kKeptBits = static_cast<std::uint8_t>(~common::kStandardBits);
static_assert(kKeptBits == 0xF8, "a switch keeps the top five bits");
inline constexpr base::RegisterSet WatchedRegisters{0x01, 0x0B, 0x19};

struct EntryWords {
    std::uint16_t RegA, RegB, AndMask, OrValue;
};

inline constexpr std::array<EntryWords, 3> SecamEntries = {{
    {0x01, 0x01, 0xF8, 0x06},
    {0x19, 0x19, 0x00, 0xA0},
    {0x0B, 0x0B, 0xFC, 0x00},
}};

inline constexpr std::array<EntryWords, 2> PalEntries = {{
    {0x01, 0x01, 0xF8, 0x03},
    {0x19, 0x19, 0x00, 0x72},
}};

static_assert(WatchedRegisters.Bytes[0] == 0x02 && WatchedRegisters.Bytes[1] == 0x08 &&
                  WatchedRegisters.Bytes[2] == 0x00 && WatchedRegisters.Bytes[3] == 0x02,
              "the watched registers are 0x01, 0x0B and 0x19");

class VideoStandard {
  public:
    VideoStandard(bus::Transfers& transfers, rules::Rules& rules)
        : transfers_(transfers), rules_(rules) {}

    // True when the low three bits of FormatRegister are the PAL code.
    bool IsPalSelected();
    // "&SECAM" after reading PAL, otherwise "&PAL".
    void SetSwitchCaption(Captioned& button);
    // The same, for a caption that may have gone stale (another program
    // switched the decoder): nothing is shown when the read fails, and the
    // caption then stays as it is.
    void RefreshSwitchCaption(Captioned& button);
    // Caption, then the shared rule, then the register; the whole switch
    // under one hold of the block's lock.
    void SwitchStandard(bool ToSecam, Captioned& button);
    // PAL read means a switch to SECAM; anything else a switch to PAL. The
    // read is under the switch's hold.
    void ToggleStandard(Captioned& button);
    bool IsStartupSecam();
    // Writes the persistent SECAM rule, or deletes it. A failed write to the
    // rules file throws common::ProfileWriteError.
    void SetStartupSecam(bool On);

  private:
    // The shared rule NORMFLIP of the standard, in place of the old one.
    void ReplaceSharedRule(bool ToSecam);

    bus::Transfers& transfers_;
    rules::Rules& rules_;
};

}  // namespace ui

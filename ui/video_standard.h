// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Which colour standard the decoder is set to; switching it together with
// the shared rule NORMFLIP that goes with each standard; and the persistent
// SECAM rule behind "SECAM on startup".
#pragma once

#include <cstdint>

#include "bus/transfers.h"
#include "common/standard_switch.h"
#include "rules/rules.h"
#include "ui/caption.h"

namespace ui {

// The rule and its entries are the same for every program of ours.
using common::EntryWords;
using common::kKeptBits;
using common::PalEntries;
using common::SecamEntries;
using common::WatchedRegisters;

class VideoStandard {
  public:
    VideoStandard(bus::Transfers& transfers, rules::Rules& rules)
        : transfers_(transfers), rules_(rules) {}

    // True when the low three bits of FormatRegister are the PAL code.
    bool IsPalSelected();
    // "&SECAM" after reading PAL, otherwise "&PAL" (also after a failed
    // read, which shows its box).
    void SetSwitchCaption(Captioned& button);
    // The same, for a caption that may have gone stale (another program
    // switched the decoder): nothing is shown when the read fails, and the
    // caption then stays as it is.
    void RefreshSwitchCaption(Captioned& button);
    // Caption, then the shared rule, then the register; the whole switch
    // under one hold of the block's lock. A failed read writes nothing; a
    // failed write leaves the table as it was and the caption naming what
    // the decoder is on.
    void SwitchStandard(bool ToSecam, Captioned& button);
    // PAL read means a switch to SECAM; anything else a switch to PAL. The
    // read is under the switch's hold; when it fails, nothing else is done.
    // When the decoder is on the standard that the caption offers already,
    // the caption is set right and nothing is written.
    void ToggleStandard(Captioned& button);
    bool IsStartupSecam();
    // Writes the persistent SECAM rule, or deletes it. A failed write to the
    // rules file throws common::ProfileWriteError.
    void SetStartupSecam(bool On);

  private:
    bus::Transfers& transfers_;
    rules::Rules& rules_;
};

}  // namespace ui

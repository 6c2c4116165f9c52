// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The V4L2 backend's exchange with the driver about standards: the switch
// between colour systems (the table's choice set, read back and kept), and
// what the driver can tell of the signal and of each input.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cardi2c/lib/library_state.h"
#include "cardi2c/lib/video_standards.h"

namespace cardi2c {

// One ioctl on the open device: 0, or its error number.
using StandardIoctl = std::function<std::uint16_t(unsigned long request, void* argument)>;

struct SwitchOutcome {
    std::uint16_t Status = 0;
    // What was chosen; the plain counterpart where nothing was.
    StandardChoice Choice;
    // Whether the driver took something else than was asked, and what.
    bool TookOther = false;
    v4l2_std_id Taken = 0;
};

// What was chosen and why, and what the driver took where it is not what
// was asked; empty when neither needs saying.
std::string NoteOf(const SwitchOutcome& outcome);

// Switches the device to `family`: its standard read, the counterpart chosen
// and set, and read back. A driver that takes another standard of the
// family is named in the note; one of another family fails with
// CARDI2C_STATUS_STANDARD_NOT_TAKEN, a family without the device's line
// count with CARDI2C_STATUS_NO_COUNTERPART. `device` is the bus info that
// the device's last switch is kept under.
SwitchOutcome SwitchFamily(v4l2_std_id family, const StandardIoctl& ioctl, LibraryState& state,
                           const std::string& device);

// What the driver can tell of the signal on the current input.
struct DetectedSignal {
    enum class Kind {
        kUntold,     // the driver cannot tell (ENOTTY, ENODATA), or the ask failed
        kNone,       // no signal
        kNoLock,     // a signal that the decoder does not lock to
        kStandards,  // the standards it can be
    };
    Kind What = Kind::kUntold;
    v4l2_std_id Standards = 0;
    std::uint16_t Status = 0;  // of VIDIOC_QUERYSTD, for kUntold
};

// Asks the driver (VIDIOC_QUERYSTD; where it says nothing is there, the
// current input's status tells no signal from no lock). Changes nothing.
DetectedSignal DetectSignal(const StandardIoctl& ioctl);

// "SECAM-D/K", "625 lines, 50 Hz (PAL or SECAM)", "no signal", "no lock on
// the signal"; empty where the driver cannot tell.
std::string SignalWords(const DetectedSignal& signal);

}  // namespace cardi2c

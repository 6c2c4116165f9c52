// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The analogue TV standards of Video4Linux as they are broadcast: each
// bit's colour system, sound system and line count, their names, and which
// standard of the other colour system a switch between PAL and SECAM sets.
// Register 0x01 knows only the colour system (3 PAL, 6 SECAM); the rest of
// what a transmitter sends stays with the device.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cardi2c/lib/library_state.h"

namespace cardi2c {

// Every standard of a colour system: PAL's 625-line ones and PAL-M, PAL-N,
// PAL-Nc, PAL-60; SECAM's; NTSC's.
inline constexpr v4l2_std_id kPalStandards =
    V4L2_STD_PAL | V4L2_STD_PAL_M | V4L2_STD_PAL_N | V4L2_STD_PAL_Nc | V4L2_STD_PAL_60;
inline constexpr v4l2_std_id kSecamStandards = V4L2_STD_SECAM;
inline constexpr v4l2_std_id kNtscStandards = V4L2_STD_NTSC | V4L2_STD_NTSC_443;

// Whether `standard` names something and all of it is of `family`.
bool Within(v4l2_std_id standard, v4l2_std_id family);

// Register 0x01's low bits for a device's standard: 3 for any PAL, 6 for
// any SECAM, 0 for anything else (NTSC, a mix of systems, none).
std::uint8_t FormatCode(v4l2_std_id standard);

// As v4l2-ctl --get-standard names it, bit by bit: "PAL-B/B1/G/H/I/D/D1/K",
// "NTSC-M", "SECAM-D/K/K1"; the parts of several colour systems apart by a
// blank.
std::string BitNames(v4l2_std_id standard);

// As its viewers know it, by its systems: "PAL-D/K", "SECAM-B/G",
// "SECAM-L", "PAL" and "SECAM" for a whole family; bit by bit where it is
// no whole set of systems ("PAL-B"); "none" for 0.
std::string SystemName(v4l2_std_id standard);

// The standards an input offers, family by family: a family's name where
// it offers all of it ("PAL, NTSC, SECAM"), else as SystemName names the
// part ("PAL-B/G/D/K, SECAM-D/K"); "none" for 0.
std::string OfferedName(v4l2_std_id offered);

// What a driver detects on its input (VIDIOC_QUERYSTD), in words: one
// family's standards as SystemName names them ("SECAM-D/K", "PAL"), a set
// of several by its lines and families ("625 lines, 50 Hz (PAL or
// SECAM)"), "no signal" for 0.
std::string SignalName(v4l2_std_id detected);

// Register 0x01's code for a switch to the detected signal's colour system
// (kPalCode, kSecamCode): where the signal names one colour system of 625
// lines. 0 otherwise, with `why` said: a set that spans both systems, a
// 525-line signal, no signal.
std::uint8_t SignalCode(v4l2_std_id detected, std::string& why);

// The last switch between colour systems on one device: the standard it
// came from and the one the device took.
struct LastSwitch {
    v4l2_std_id From = 0;
    v4l2_std_id To = 0;
};

struct StandardChoice {
    enum class Kind {
        kKeep,     // the device is in the family already: nothing to set
        kSet,      // set Target
        kRefused,  // the family has nothing of the device's line count
    };
    // Why the choice is what it is, where it is not the plain counterpart
    // (the same sound system and line count).
    enum class Reason {
        kCounterpart,  // nothing to say
        kNoStandard,   // the device names none: the family, and the driver picks
        kMixed,        // the device's standard mixes colour systems: its part of the family
        kNoLines,      // refused: no standard of the family has its lines (and sound)
        kInstead,      // no standard of the family has its sound: what its viewers take
        kSpans,        // it spans sound systems: the same ones in the family
        kLacking,      // the device has none of the counterparts: what it has of the family
        kBack,         // back to the standard that the last switch came from
    };
    Kind What = Kind::kKeep;
    v4l2_std_id Target = 0;
    Reason Because = Reason::kCounterpart;
    // What the choice was made from: the device's standard and the family
    // asked for. The words are made from these only when they are asked
    // for, so that a switch costs no more than its ioctls.
    v4l2_std_id From = 0;
    v4l2_std_id Family = 0;
};

// What was chosen and why, in words; empty for the plain counterpart.
std::string Explain(const StandardChoice& choice);

// What a switch to `family` (kPalStandards or kSecamStandards) sets on a
// device whose standard is `current`, among the standards it enumerates
// (VIDIOC_ENUMSTD's ids; none known: empty), after `last`.
StandardChoice ChooseStandard(v4l2_std_id current, v4l2_std_id family,
                              const std::vector<v4l2_std_id>& enumerated, const LastSwitch& last);

// The device's last switch, as kept beside it in the library's state;
// nothing kept: an empty one. `device` is its bus info (VIDIOC_QUERYCAP).
LastSwitch FindLastSwitch(const LibraryState& state, const std::string& device);
void KeepLastSwitch(LibraryState& state, const std::string& device, const LastSwitch& last);

}  // namespace cardi2c

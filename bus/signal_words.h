// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What the signal on the card's input is, as a sentence in the message
// language, for the switch button's tooltip and accessible description.
#pragma once

#include <cstdint>
#include <string>

#include "bus/message_language.h"

namespace bus {

// What the library's driver detects on the input; nothing told where the
// bus is no video device, the driver cannot tell, or the library is older.
struct SignalReading {
    bool Told = false;
    bool Present = false;   // a signal is there
    bool Locked = false;    // and the decoder locks to it
    std::uint8_t Code = 0;  // register 0x01's: 3 PAL, 6 SECAM, 0 neither
    std::string Name;       // the library's: "SECAM-D/K", "625 lines, 50 Hz (PAL or SECAM)"
};

// "The signal is SECAM" / "Signál je SECAM", "There is no signal on the
// input" / "Na vstupu není signál"; empty where nothing is told.
std::string SignalSentence(const SignalReading& signal, const MessageLanguage& language);

}  // namespace bus

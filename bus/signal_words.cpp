// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "bus/signal_words.h"

#include "common/decoder.h"

namespace bus {

std::string SignalSentence(const SignalReading& signal, const MessageLanguage& language) {
    const bool english = language.IsEnglish();
    if (!signal.Told) {
        return {};
    }
    if (!signal.Present) {
        return english ? "There is no signal on the input" : "Na vstupu není signál";
    }
    if (!signal.Locked) {
        return english ? "The signal on the input is not locked" : "Signál na vstupu není zachycen";
    }
    if (signal.Code == common::kPalCode || signal.Code == common::kSecamCode) {
        const char* family = signal.Code == common::kPalCode ? "PAL" : "SECAM";
        return std::string(english ? "The signal is " : "Signál je ") + family;
    }
    // A set the driver could not narrow to one colour system, or 525
    // lines: the library's name of it.
    return std::string(english ? "The signal: " : "Signál: ") + signal.Name;
}

}  // namespace bus

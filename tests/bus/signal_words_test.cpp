// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "bus/signal_words.h"

#include <gtest/gtest.h>

#include "common/decoder.h"

namespace {

// Gives the sentence builder a language fixed by one flag at construction, so a row can be asked
// for in English and in Czech without any profile being read.
class Language final : public bus::MessageLanguage {
  public:
    explicit Language(bool english) : english_(english) {}
    bool IsEnglish() const override { return english_; }

  private:
    bool english_;
};

TEST(SignalWords, TheSignalIsSaidInTheMessageLanguage) {
    // With a nonzero code the sentence names the standard alone: "SECAM-D/K" becomes "SECAM". With
    // code 0 and all three flags true, the reading's own text follows the colon unchanged, in
    // Czech too. A default reading gives an empty sentence.
    const struct {
        bus::SignalReading signal;
        const char* english;
        const char* czech;
    } cases[] = {
        {{true, true, true, common::kSecamCode, "SECAM-D/K"},
         "The signal is SECAM",
         "Signál je SECAM"},
        {{true, true, true, common::kPalCode, "PAL-B/G"}, "The signal is PAL", "Signál je PAL"},
        {{true, false, false, 0, "no signal"},
         "There is no signal on the input",
         "Na vstupu není signál"},
        {{true, true, false, 0, "no lock on the signal"},
         "The signal on the input is not locked",
         "Signál na vstupu není zachycen"},
        {{true, true, true, 0, "625 lines, 50 Hz (PAL or SECAM)"},
         "The signal: 625 lines, 50 Hz (PAL or SECAM)",
         "Signál: 625 lines, 50 Hz (PAL or SECAM)"},
        {{}, "", ""},
    };
    // Both languages are checked from the same reading, so a row cannot pass on one translation
    // alone.
    for (const auto& c : cases) {
        EXPECT_EQ(bus::SignalSentence(c.signal, Language(true)), c.english) << c.english;
        EXPECT_EQ(bus::SignalSentence(c.signal, Language(false)), c.czech) << c.czech;
    }
}

}  // namespace

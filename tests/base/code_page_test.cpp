// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "base/code_page.h"

#include <gtest/gtest.h>

#include "base/short_string.h"

namespace {

// Checks the conversions between UTF-8 and code page 1250, in which the program keeps its texts at
// one byte a character. The tests go both ways: a whole Czech sentence and the single bytes make
// the round trip, while chosen characters pin the table itself. The rest covers where the way back
// is not exact: carriage returns, characters that the code page lacks, and malformed UTF-8.
TEST(CodePage, CzechTextTakesOneByteACharacterAndDisplaysWithItsDiacritics) {
    const std::string utf8 = "Při čtení z portu 0x88 I2C zařízení došlo k chybě č. 7.";
    const base::String text = base::String::FromUtf8(utf8);
    EXPECT_EQ(text.Length(), 55u);
    EXPECT_EQ(text.Bytes().substr(0, 3), "P\xF8i");  // ř in the code page
    EXPECT_EQ(text.ToUtf8(), utf8);
}

TEST(CodePage, EveryByteSurvivesTheWayToUtf8AndBack) {
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\r') {
            continue;  // shown as a line break, see below
        }
        // Built with a length, so that byte 0 is a character of the text and not its end.
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(base::Utf8ToCp1250(base::Cp1250ToUtf8(one)), one) << byte;
    }
}

TEST(CodePage, KnownCharacters) {
    // The round trip alone would also pass with two entries swapped; these pairs fix which
    // character a byte means. 0x81 maps to the code point of the same number.
    const struct {
        std::uint8_t byte;
        char32_t character;
    } cases[] = {{0x80, 0x20AC}, {0x8A, 0x0160}, {0x9E, 0x017E}, {0xC8, 0x010C}, {0xE8, 0x010D},
                 {0xEC, 0x011B}, {0xF9, 0x016F}, {0xFF, 0x02D9}, {0x81, 0x0081}, {0x41, 'A'}};
    for (const auto& c : cases) {
        EXPECT_EQ(base::Cp1250ToUnicode(c.byte), c.character) << int{c.byte};
    }
}

TEST(CodePage, ALoneCarriageReturnShowsAsALineBreak) {
    EXPECT_EQ(base::Cp1250ToUtf8("a\rb"), "a\nb");
    EXPECT_EQ(base::Cp1250ToUtf8("a\r\nb"), "a\r\nb");
    // A return at the very end has no next byte to look at and still counts as alone.
    EXPECT_EQ(base::Cp1250ToUtf8("end\r"), "end\n");
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(base::Utf8ToCp1250("\xE2\x98\x83"), "?");  // a snowman
    EXPECT_EQ(base::Utf8ToCp1250("a\xC3"), "a?");        // cut short
    EXPECT_EQ(base::Utf8ToCp1250("\xFF"), "?");
}

// What is no UTF-8 is no character: each malformed sequence becomes one
// question mark, and the text around it stays.
TEST(CodePage, MalformedUtf8IsNoCharacter) {
    // Overlong forms must not be decoded: C0 AF would give 0x2F, a slash, and E0 81 81 would give
    // 0x41, an A. F8 starts no sequence, so it and its four continuation bytes count singly, five
    // marks in all. Some literals are split because a hex escape would swallow a following a, b or
    // e as another digit.
    const struct {
        const char* name;
        const char* utf8;
        const char* cp1250;
    } cases[] = {
        {"well formed, two bytes", "\xC3\xA1", "\xE1"},        // á
        {"well formed, three bytes", "\xE2\x80\x9E", "\x84"},  // „
        {"the last of two bytes", "\xDF\xBF", "?"},            // U+07FF, not in the code page
        {"an overlong slash",
         "\xC0\xAF"
         "eng",
         "?eng"},
        {"an overlong A in three bytes", "\xE0\x81\x81", "?"},
        {"an overlong á in three bytes", "\xE0\x83\xA1", "?"},
        {"an overlong in four bytes", "\xF0\x80\x81\x81", "?"},
        {"a surrogate", "\xED\xA0\x80", "?"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "?"},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"a lead byte without its continuation",
         "\xC3"
         "a",
         "?a"},
        {"a lead byte of five", "\xF8\x88\x80\x80\x80", "?????"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::Utf8ToCp1250(c.utf8), c.cp1250) << c.name;
    }
}

}  // namespace

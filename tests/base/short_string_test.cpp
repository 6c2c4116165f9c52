// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "base/short_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/hex.h"
#include "base/register_set.h"

namespace {

using base::Ascii;
using base::ShortString;
using base::String;

TEST(ShortString, AssignmentAndConcatenationDropWhatPassesTheCapacity) {
    const std::string long_text(300, 'x');
    // The default String holds 255 bytes, so FromBytes cuts 300 down to 255 instead of failing.
    EXPECT_EQ(String::FromBytes(long_text).Length(), 255u);

    String text = String::FromBytes(std::string(250, 'a'));
    // 250 + 7 is two past the capacity: the five bytes that fit are kept in order, and "gh" is
    // dropped.
    text += Ascii("bcdefgh");
    EXPECT_EQ(text.Length(), 255u);
    EXPECT_EQ(text.Bytes().substr(250), "bcdef");

    text += 'z';  // a full string takes nothing more
    EXPECT_EQ(text.Bytes().back(), 'f');

    // Converting to a smaller capacity cuts as well: 45 bytes become 40.
    const ShortString<40> name = String::FromBytes(std::string(45, 'n'));
    EXPECT_EQ(name.Length(), 40u);
    // The sum of two strings is held to 255 too, not to the 300 bytes of its operands.
    EXPECT_EQ((String::FromBytes(std::string(200, 'a')) + String::FromBytes(std::string(100, 'b')))
                  .Length(),
              255u);
}

TEST(ShortString, ComparisonIsExactAndCaseSensitive) {
    EXPECT_EQ(Ascii("Rule"), Ascii("Rule"));
    EXPECT_FALSE(Ascii("Rule") == Ascii("RULE"));
    EXPECT_FALSE(Ascii("Rule") == Ascii("Rule "));
    EXPECT_FALSE(Ascii("") == Ascii(" "));
    // Embedded bytes count whole, a NUL included.
    EXPECT_FALSE(String::FromBytes(std::string("a\0b", 3)) ==
                 String::FromBytes(std::string("a\0c", 3)));
}

TEST(ShortString, DeleteFirstRemovesOneCharacter) {
    String text = Ascii(" 0x01");
    text.DeleteFirst();
    EXPECT_EQ(text.Bytes(), "0x01");
    // Deleting from an empty string must leave it empty; a length counted down from 0 would wrap.
    String empty;
    empty.DeleteFirst();
    EXPECT_TRUE(empty.Empty());
}

TEST(Decimal, WritesSignAndDigitsOnly) {
    const struct {
        std::int64_t value;
        // INT64_MIN has no positive counterpart in 64 bits, so a conversion that simply negates
        // the value first would overflow here.
        const char* text;
    } cases[] = {{0, "0"},         {2, "2"},           {-1, "-1"},
                 {65535, "65535"}, {-32768, "-32768"}, {INT64_MIN, "-9223372036854775808"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base::Decimal(c.value).Bytes(), c.text) << c.value;
    }
}

TEST(Hex2, GivesTheLowByteInUpperCase) {
    const struct {
        std::uint16_t word;
        const char* text;
    } cases[] = {{0x00, "00"}, {11, "0B"}, {0xFF, "FF"}, {0x1234, "34"}, {0xA0, "A0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base::Hex2(c.word).Bytes(), c.text) << c.word;
    }
}

TEST(RegisterSet, TheProgramsSetHasItsFixedBytes) {
    // Register r is bit r % 8 of byte r / 8: 0x01 gives byte 0 bit 1 (0x02), 0x0B gives byte 1 bit
    // 3 (0x08), and 0x19 gives byte 3 bit 1 (0x02).
    const base::RegisterSet set{0x01, 0x0B, 0x19};
    std::array<std::uint8_t, 32> expected{};
    expected[0] = 0x02;
    expected[1] = 0x08;
    expected[3] = 0x02;
    EXPECT_EQ(set.Bytes, expected);
    EXPECT_TRUE(set.Contains(0x0B));
    EXPECT_FALSE(set.Contains(0x0A));
    base::RegisterSet all;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int r = 0; r < 256; ++r) {
        all.Include(static_cast<std::uint8_t>(r));
    }
    EXPECT_TRUE(all.Contains(255));
    // Registers 248 to 255 fill the last byte of the set.
    EXPECT_EQ(all.Bytes[31], 0xFF);
}

}  // namespace

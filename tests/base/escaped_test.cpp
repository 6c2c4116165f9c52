// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "base/escaped.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs base::Escaped over a table of byte strings: printable ASCII stays as it is, except that the
// double quote and backslash, like control bytes and those from 0x7F up, become \x and two
// uppercase hex digits.
TEST(Escaped, KeepsPrintableAsciiAndWritesEveryOtherByteAsHex) {
    // The row with a zero byte passes its length, 3, since a std::string built from the bare
    // literal would stop at "a".
    const struct {
        std::string bytes, escaped;
    } cases[] = {
        {"", ""},
        {"i2c:SMBus stub driver (/dev/i2c-0)", "i2c:SMBus stub driver (/dev/i2c-0)"},
        {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
        {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\tnew\nline\r", "tab\\x09new\\x0Aline\\x0D"},
        {"\"quoted\" back\\slash", "\\x22quoted\\x22 back\\x5Cslash"},
        {"\x7F\x80\x9B\xE8", "\\x7F\\x80\\x9B\\xE8"},  // DEL, C1's CSI, a code-page letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::Escaped(c.bytes), c.escaped) << c.escaped;
    }
}

}  // namespace

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Hex2: two upper-case hexadecimal digits of a word's low byte.
#pragma once

#include <cstdint>

#include "base/short_string.h"

namespace base {

constexpr ShortString<2> Hex2(std::uint16_t word) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const char pair[2] = {kDigits[(word >> 4) & 0xF], kDigits[word & 0xF]};
    return ShortString<2>::FromBytes(std::string_view(pair, 2));
}

}  // namespace base

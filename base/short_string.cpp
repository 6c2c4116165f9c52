// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "base/short_string.h"

namespace base {

String Decimal(std::int64_t value) {
    char digits[24];
    std::size_t at = sizeof digits;
    // Work in unsigned so that the most negative value has a magnitude.
    std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        digits[--at] = '-';
    }
    return String::FromBytes(std::string_view(digits + at, sizeof digits - at));
}

}  // namespace base

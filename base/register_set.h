// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// RegisterSet: registers 0 to 255 as 32 bytes; register r is in the set when
// bit (r mod 8) of byte (r div 8) is set.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace base {

struct RegisterSet {
    std::array<std::uint8_t, 32> Bytes{};

    constexpr RegisterSet() = default;
    constexpr RegisterSet(std::initializer_list<std::uint8_t> registers) {
        for (std::uint8_t r : registers) {
            Include(r);
        }
    }
    constexpr void Include(std::uint8_t r) {
        Bytes[r / 8] = static_cast<std::uint8_t>(Bytes[r / 8] | (1u << (r % 8)));
    }
    constexpr bool Contains(std::uint8_t r) const { return (Bytes[r / 8] >> (r % 8)) & 1u; }
    constexpr bool operator==(const RegisterSet&) const = default;
};

static_assert(sizeof(RegisterSet) == 32, "a register set is stored as 32 bytes");

}  // namespace base

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The card's video decoder: where it sits on the bus and how its format
// register selects the colour standard.
#pragma once

#include <cstdint>

namespace common {

// The decoder's 8-bit I2C address (the write address; 0x44 in 7-bit form).
inline constexpr std::uint8_t DecoderAddress = 0x88;
// The register whose low three bits select the standard.
inline constexpr std::uint8_t FormatRegister = 0x01;
inline constexpr std::uint8_t kStandardBits = 0x07;
inline constexpr std::uint8_t kPalCode = 3;
inline constexpr std::uint8_t kSecamCode = 6;
// The format register as the decoder comes out of reset: PAL.
inline constexpr std::uint8_t kPowerOnFormat = kPalCode;

static_assert((kPalCode & ~kStandardBits) == 0 && (kSecamCode & ~kStandardBits) == 0,
              "the standard codes fit the standard bits");

}  // namespace common

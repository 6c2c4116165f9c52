// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A read-only scan of an I2C bus, in the manner of i2cdetect: which 7-bit
// addresses answer a one-byte read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace cardi2c {

// What a probe of one address found.
enum class Probe { kAbsent, kPresent, kBusy };

// The grid of addresses 0x08 to 0x77, a row for each 16: the address where a
// device answers, "UU" where a driver holds it, "--" where nothing answers.
std::string ScanTable(const std::function<Probe(std::uint8_t)>& probe);

}  // namespace cardi2c

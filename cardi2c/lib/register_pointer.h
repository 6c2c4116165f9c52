// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A device whose registers are reached through a register pointer, as the
// decoder's are: the first byte written sets the pointer, further bytes go
// to the registers from there on, and reads go on from where it points. The
// pointer moves one register a byte and wraps from 0xFF to 0x00.
#pragma once

#include <cstdint>

#include "cardi2c.h"

namespace cardi2c {

// Carries one transaction to such a device. `write(reg, byte)` and
// `read(reg, byte&)` return 0 or a status, which ends the transaction.
template <typename Write, typename Read>
std::uint16_t WalkRegisters(const BusRequest& request, std::uint8_t& pointer, Write&& write,
                            Read&& read) {
    if (request.WriteCount > 0) {
        pointer = request.WriteData[0];
        for (std::uint16_t i = 1; i < request.WriteCount; ++i, ++pointer) {
            if (const std::uint16_t status = write(pointer, request.WriteData[i]); status != 0) {
                return status;
            }
        }
    }
    for (std::uint16_t i = 0; i < request.ReadCount; ++i, ++pointer) {
        if (const std::uint16_t status = read(pointer, request.ReadData[i]); status != 0) {
            return status;
        }
    }
    return 0;
}

}  // namespace cardi2c

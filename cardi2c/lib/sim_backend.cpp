// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/sim_backend.h"

#include "cardi2c/lib/register_pointer.h"
#include "common/decoder.h"

namespace cardi2c {

// Serves bus requests from memory: once the request and its port pass, WalkRegisters gets two
// callbacks that store and fetch single bytes in the state's register array.
std::uint16_t SimBackend::Transfer(const BusRequest& request) {
    if (std::uint16_t status = CheckRequest(request); status != CARDI2C_STATUS_OK) {
        return status;
    }
    // Comes after CheckRequest, so a request that fails there returns that status even when its
    // port is wrong too.
    if (request.Port != common::DecoderAddress) {
        return CARDI2C_STATUS_NO_DEVICE;
    }
    LibraryState& state = state_();
    return WalkRegisters(
        request, state.DecoderPointer,
        [&state](std::uint8_t reg, std::uint8_t byte) -> std::uint16_t {
            // An 8-bit index stays within the 256 registers, so neither callback has a failure to
            // report.
            state.DecoderRegisters[reg] = byte;
            return 0;
        },
        [&state](std::uint8_t reg, std::uint8_t& byte) -> std::uint16_t {
            byte = state.DecoderRegisters[reg];
            return 0;
        });
}

}  // namespace cardi2c

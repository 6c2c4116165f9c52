// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/backend.h"

namespace cardi2c {

// Port is 16 bits wide, so 0x188 is refused here rather than cut to 0x88; a null pointer passes
// when its count is 0.
std::uint16_t CheckRequest(const BusRequest& request) {
    if (request.Port > 0xFF || (request.WriteCount != 0 && request.WriteData == nullptr) ||
        (request.ReadCount != 0 && request.ReadData == nullptr)) {
        return CARDI2C_STATUS_BAD_REQUEST;
    }
    return CARDI2C_STATUS_OK;
}

}  // namespace cardi2c

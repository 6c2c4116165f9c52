// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A bus that carries transactions: the simulated card or a real adapter.
#pragma once

#include <cstdint>

#include "cardi2c.h"

namespace cardi2c {

class Backend {
  public:
    virtual ~Backend() = default;
    // Carries out one transaction and returns its status (0 on success).
    virtual std::uint16_t Transfer(const BusRequest& request) = 0;
};

// Checks what every backend needs of a request: an 8-bit address, and
// buffers wherever a count asks for bytes.
std::uint16_t CheckRequest(const BusRequest& request);

}  // namespace cardi2c

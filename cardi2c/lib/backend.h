// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A bus that carries transactions: the simulated card or a real adapter.
#pragma once

#include <cstdint>
#include <string>

#include "cardi2c.h"

namespace cardi2c {

class Backend {
  public:
    virtual ~Backend() = default;
    // Carries out one transaction and returns its status (0 on success).
    virtual std::uint16_t Transfer(const BusRequest& request) = 0;
    // The device's own video standard, named as its viewers know it; false
    // where the decoder's register 0x01 is all there is (no video device).
    virtual bool NameStandard(std::string& name, std::uint16_t& status) {
        (void)name;
        (void)status;
        return false;
    }
    // What the last write of register 0x01 chose and why, where that needs
    // saying; empty otherwise.
    virtual std::string StandardNote() const { return {}; }
};

// Checks what every backend needs of a request: an 8-bit address, and
// buffers wherever a count asks for bytes.
std::uint16_t CheckRequest(const BusRequest& request);

}  // namespace cardi2c

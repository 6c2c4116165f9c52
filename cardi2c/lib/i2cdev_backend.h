// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A real adapter through Linux i2c-dev (/dev/i2c-N), as i2c-tools drive it:
// the adapter is asked once what it can do; each address is claimed (so
// that a chip a kernel driver owns answers EBUSY) before its first
// transfer; plain I2C goes as one I2C_RDWR, and an SMBus-only adapter gets
// the program's transfers as SMBus transactions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/device_calls.h"

namespace cardi2c {

class I2cDevBackend final : public Backend {
  public:
    // `force` claims addresses that a driver owns all the same
    // (I2C_SLAVE_FORCE), as i2c-tools' -f does.
    I2cDevBackend(std::string path, DeviceCalls calls, bool force = false)
        : device_(std::move(path), calls), force_(force) {}

    std::uint16_t Transfer(const BusRequest& request) override;

    // Whether anything answers at a 7-bit address, reading one byte (or,
    // with `quick`, an SMBus quick write, which some chips take for a
    // write): 0 when it did, EBUSY when a driver holds it, the error
    // number otherwise; CARDI2C_STATUS_UNSUPPORTED when the adapter has no
    // such probe.
    std::uint16_t Probe(std::uint8_t address, bool quick = false);

  private:
    // The adapter's I2C_FUNCS, asked once; 0 with the status when that fails.
    std::uint16_t Functions(unsigned long& functions);
    std::uint16_t Claim(std::uint8_t address);
    std::uint16_t PlainTransfer(const BusRequest& request, std::uint8_t address);
    std::uint16_t SmbusTransfer(const BusRequest& request, unsigned long functions);
    std::uint16_t Smbus(bool read, std::uint8_t command, std::uint32_t size, void* data);

    DeviceFile device_;
    bool force_;
    std::optional<unsigned long> functions_;
    std::optional<std::uint8_t> claimed_;
};

}  // namespace cardi2c

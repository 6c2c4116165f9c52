// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A real adapter through Linux i2c-dev (/dev/i2c-N), as i2c-tools drive it:
// the node is opened for a transaction (or a batch of them) and closed
// after; once open, the adapter is asked what it can do and the address is
// claimed (so that a chip a kernel driver owns answers EBUSY); plain I2C
// goes as one I2C_RDWR, and an SMBus-only adapter gets the program's
// transfers as SMBus transactions. The bus is a node, or "i2c:NAME": the
// adapter of that name, wherever the kernel numbered it this time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/bus_names.h"
#include "cardi2c/lib/device_calls.h"

namespace cardi2c {

class I2cDevBackend final : public Backend {
  public:
    // `force` claims addresses that a driver owns all the same
    // (I2C_SLAVE_FORCE), as i2c-tools' -f does.
    I2cDevBackend(std::string bus, DeviceCalls calls, bool force = false, SystemPaths paths = {})
        : bus_(std::move(bus)), device_(calls), force_(force), paths_(std::move(paths)) {}

    std::uint16_t Transfer(const BusRequest& request) override;
    void Release() override;
    std::uint16_t Reach() override;
    std::string Node() const override { return node_; }

    // Whether anything answers at a 7-bit address, reading one byte (or,
    // with `quick`, an SMBus quick write, which some chips take for a
    // write): 0 when it did, EBUSY when a driver holds it, the error
    // number otherwise; CARDI2C_STATUS_UNSUPPORTED when the adapter has no
    // such probe.
    std::uint16_t Probe(std::uint8_t address, bool quick = false);

  private:
    // Opens the adapter's node unless it is open: the bus's own path, or
    // the node of the adapter of the bus's name.
    std::uint16_t OpenAdapter();
    // The adapter's I2C_FUNCS, asked once an open; 0 with the status when that fails.
    std::uint16_t Functions(unsigned long& functions);
    std::uint16_t Claim(std::uint8_t address);
    std::uint16_t PlainTransfer(const BusRequest& request, std::uint8_t address);
    std::uint16_t SmbusTransfer(const BusRequest& request, unsigned long functions);
    std::uint16_t Smbus(bool read, std::uint8_t command, std::uint32_t size, void* data);

    std::string bus_;
    DeviceFile device_;
    std::string node_;  // the node open now, or found last
    bool force_;
    SystemPaths paths_;
    std::optional<unsigned long> functions_;
    std::optional<std::uint8_t> claimed_;
};

}  // namespace cardi2c

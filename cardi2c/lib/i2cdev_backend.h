// A real adapter through Linux i2c-dev (/dev/i2c-N), one I2C_RDWR a request.
#pragma once

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/device_calls.h"

namespace cardi2c {

class I2cDevBackend final : public Backend {
  public:
    I2cDevBackend(std::string path, DeviceCalls calls) : device_(std::move(path), calls) {}

    std::uint16_t Transfer(const BusRequest& request) override;

    // Reads one byte from a 7-bit address, to see whether anything answers;
    // 0 when it did, the error number otherwise. Nothing is written.
    std::uint16_t ProbeRead(std::uint8_t address);

  private:
    DeviceFile device_;
};

}  // namespace cardi2c

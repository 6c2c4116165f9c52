// A real adapter through Linux i2c-dev (/dev/i2c-N), one I2C_RDWR a request.
#pragma once

#include <string>

#include "backend.h"
#include "device_calls.h"

namespace cardi2c {

class I2cDevBackend final : public Backend {
  public:
    I2cDevBackend(std::string path, DeviceCalls calls) : path_(std::move(path)), calls_(calls) {}
    ~I2cDevBackend() override;
    I2cDevBackend(const I2cDevBackend&) = delete;
    I2cDevBackend& operator=(const I2cDevBackend&) = delete;

    std::uint16_t Transfer(const BusRequest& request) override;

    // Reads one byte from a 7-bit address, to see whether anything answers;
    // 0 when it did, the error number otherwise. Nothing is written.
    std::uint16_t ProbeRead(std::uint8_t address);

  private:
    // Opens the device on first use; 0, or the error number.
    std::uint16_t OpenDevice();

    std::string path_;
    DeviceCalls calls_;
    int fd_ = -1;
};

}  // namespace cardi2c

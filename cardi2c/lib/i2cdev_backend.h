// A real adapter through Linux i2c-dev (/dev/i2c-N), one I2C_RDWR a request.
#pragma once

#include <string>

#include "backend.h"

namespace cardi2c {

// The system calls the backend makes; tests put a fake in their place.
struct DeviceCalls {
    int (*Open)(const char* path, int flags);
    int (*Ioctl)(int fd, unsigned long request, void* argument);
    int (*Close)(int fd);
    static DeviceCalls System();
};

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

// The status word for a failed system call: its error number, never 0.
std::uint16_t StatusFromErrno(int error);

}  // namespace cardi2c

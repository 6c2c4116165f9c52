#include "cardi2c/lib/i2cdev_backend.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace cardi2c {

std::uint16_t I2cDevBackend::Transfer(const BusRequest& request) {
    if (std::uint16_t status = CheckRequest(request); status != CARDI2C_STATUS_OK) {
        return status;
    }
    if (std::uint16_t status = device_.Open(); status != 0) {
        return status;
    }
    // The card speaks of 8-bit addresses (the write address); i2c-dev of 7-bit ones.
    const auto address = static_cast<__u16>(request.Port >> 1);
    i2c_msg messages[2] = {};
    __u32 count = 0;
    if (request.WriteCount > 0 || request.ReadCount == 0) {
        messages[count++] = {address, 0, request.WriteCount,
                             const_cast<__u8*>(request.WriteData)};  // i2c-dev only reads it
    }
    if (request.ReadCount > 0) {
        messages[count++] = {address, I2C_M_RD, request.ReadCount, request.ReadData};
    }
    i2c_rdwr_ioctl_data transaction{messages, count};
    return device_.Ioctl(I2C_RDWR, &transaction);
}

std::uint16_t I2cDevBackend::ProbeRead(std::uint8_t address) {
    if (std::uint16_t status = device_.Open(); status != 0) {
        return status;
    }
    __u8 byte = 0;
    i2c_msg message = {address, I2C_M_RD, 1, &byte};
    i2c_rdwr_ioctl_data transaction{&message, 1};
    return device_.Ioctl(I2C_RDWR, &transaction);
}

}  // namespace cardi2c

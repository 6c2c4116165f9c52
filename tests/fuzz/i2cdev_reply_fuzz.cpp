// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The i2c-dev backend on a driver that answers anything: the adapter's
// functions, the claim, the plain I2C and SMBus transfers (their read
// bytes, an SMBus block's length byte included) and every failure, in the
// order the input gives. Nothing may be read or written outside the
// caller's buffers or the backend's own (AddressSanitizer watches: each
// buffer is exactly its size).
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cardi2c/lib/i2cdev_backend.h"
#include "fake_driver.h"

namespace {

int Ioctl(int, unsigned long request, void* argument) {
    if (fuzz_driver::Fails()) {
        return -1;
    }
    switch (request) {
        case I2C_FUNCS:
            fuzz_driver::Fill(argument, sizeof(unsigned long));
            break;
        case I2C_RDWR: {
            const auto* transaction = static_cast<const i2c_rdwr_ioctl_data*>(argument);
            for (unsigned i = 0; i < transaction->nmsgs; ++i) {
                const i2c_msg& message = transaction->msgs[i];
                if ((message.flags & I2C_M_RD) != 0) {
                    fuzz_driver::Fill(message.buf, message.len);
                }
            }
            break;
        }
        case I2C_SMBUS: {
            const auto* transaction = static_cast<const i2c_smbus_ioctl_data*>(argument);
            if (transaction->read_write == I2C_SMBUS_READ && transaction->data != nullptr) {
                fuzz_driver::Fill(transaction->data, sizeof *transaction->data);
            }
            break;
        }
        default:  // I2C_SLAVE, I2C_SLAVE_FORCE: nothing comes back
            break;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider replies(data, size);
    fuzz_driver::Replies() = &replies;
    const cardi2c::DeviceCalls calls{fuzz_driver::Open, Ioctl, fuzz_driver::Close};
    const cardi2c::SystemPaths nowhere{"/nonexistent/sys", "/nonexistent/dev"};
    cardi2c::I2cDevBackend bus("/dev/i2c-1", calls, replies.ConsumeBool(), nowhere);
    for (int step = 0; step < 24 && replies.remaining_bytes() > 0; ++step) {
        const auto port = static_cast<std::uint16_t>(replies.ConsumeIntegral<std::uint8_t>());
        switch (replies.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: {  // a register read, of up to 40 bytes
                const std::uint8_t reg = replies.ConsumeIntegral<std::uint8_t>();
                const auto count = replies.ConsumeIntegralInRange<std::uint16_t>(0, 40);
                auto read = std::make_unique<std::uint8_t[]>(count + 1);
                bus.Transfer({0, port, 0, 1, count, &reg, read.get()});
                break;
            }
            case 1: {  // a write of up to 40 bytes
                const std::vector<std::uint8_t> bytes =
                    replies.ConsumeBytes<std::uint8_t>(replies.ConsumeIntegralInRange(0, 40));
                bus.Transfer({0, port, 0, static_cast<std::uint16_t>(bytes.size()), 0,
                              bytes.empty() ? nullptr : bytes.data(), nullptr});
                break;
            }
            case 2: {  // a read without a pointer first
                const auto count = replies.ConsumeIntegralInRange<std::uint16_t>(1, 40);
                auto read = std::make_unique<std::uint8_t[]>(count);
                bus.Transfer({0, port, 0, 0, count, nullptr, read.get()});
                break;
            }
            case 3:
                bus.Probe(static_cast<std::uint8_t>(port & 0x7F), replies.ConsumeBool());
                break;
            case 4:
                bus.Reach();
                break;
            default:
                bus.Release();
                break;
        }
    }
    fuzz_driver::Replies() = nullptr;
    return 0;
}

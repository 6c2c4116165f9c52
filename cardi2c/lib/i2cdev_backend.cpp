// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/i2cdev_backend.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <cstring>

namespace cardi2c {

using common::FailureStage;

// Leaves node_ open on the wanted adapter. For "i2c:NAME" the node is opened first and its name
// checked after. Say the adapter was /dev/i2c-5 and is now /dev/i2c-7: the first round finds 5
// gone or under another name, the second searches and opens 7.
std::uint16_t I2cDevBackend::OpenAdapter() {
    if (device_.IsOpen()) {
        return 0;
    }
    // Both belong to one open: the kernel keeps the claimed address with the open file, and the
    // node may lead to another adapter by now.
    functions_.reset();
    claimed_.reset();
    if (!bus_.starts_with(kI2cNamePrefix)) {
        node_ = bus_;
        const std::uint16_t status = device_.Open(node_);
        return status == 0 ? 0 : Failed(FailureStage::kOpen, node_, status);
    }
    const std::string name = bus_.substr(kI2cNamePrefix.size());
    // The node found last time while it still is that adapter's; else the
    // adapters are looked through again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1 || node_.empty()) {
            const Found found = FindI2cAdapter(paths_, name);
            node_ = found.Node;
            if (found.Status != 0) {
                return Failed(FailureStage::kFind, {}, found.Status);
            }
        }
        if (const std::uint16_t status = device_.Open(node_); status != 0) {
            if (attempt == 0 && (status == ENOENT || status == ENODEV)) {
                continue;  // gone since: numbered anew?
            }
            return Failed(FailureStage::kOpen, node_, status);
        }
        // An open node keeps its adapter: if it has the name now, it is ours.
        if (I2cAdapterName(paths_.Sys, I2cNumber(node_)) == name) {
            return 0;
        }
        device_.Close();
    }
    // Forgotten, so that the next call starts with a search.
    node_.clear();
    return Failed(FailureStage::kFind, {}, CARDI2C_STATUS_NOT_PLUGGED_IN);
}

// Opens the adapter and asks its functions, but claims no address and sends nothing. On success
// the node stays open for the transfers that follow, until Release.
std::uint16_t I2cDevBackend::Reach() {
    if (std::uint16_t status = OpenAdapter(); status != 0) {
        return status;
    }
    unsigned long functions = 0;
    if (std::uint16_t status = Functions(functions); status != 0) {
        return Failed(FailureStage::kCheck, node_, status);
    }
    return 0;
}

void I2cDevBackend::Release() {
    device_.Close();  // what it was asked is forgotten when it opens again
}

std::uint16_t I2cDevBackend::Functions(unsigned long& functions) {
    // A failed query is not kept, so the next call asks again.
    if (!functions_) {
        unsigned long asked = 0;
        if (const std::uint16_t status = device_.Ioctl(I2C_FUNCS, &asked); status != 0) {
            return status;
        }
        functions_ = asked;
    }
    functions = *functions_;
    return 0;
}

std::uint16_t I2cDevBackend::Claim(std::uint8_t address) {
    // The claim holds as long as the node is open, so further transfers to the same chip need no
    // new one.
    if (claimed_ == address) {
        return 0;
    }
    // The kernel refuses an address that a driver owns (EBUSY); i2c-dev's
    // I2C_RDWR alone would not look.
    const unsigned long request = force_ ? I2C_SLAVE_FORCE : I2C_SLAVE;
    // This ioctl takes the address itself as its argument, not a pointer to it.
    if (const std::uint16_t status =
            device_.Ioctl(request, reinterpret_cast<void*>(static_cast<unsigned long>(address)));
        status != 0) {
        return status;  // the node keeps the address it had
    }
    claimed_ = address;
    return 0;
}

// Puts the write and the read into one transaction, joined by a repeated start, so that no other
// transfer comes between setting a register and reading it.
std::uint16_t I2cDevBackend::PlainTransfer(const BusRequest& request, std::uint8_t address) {
    i2c_msg messages[2] = {};
    __u32 count = 0;
    // With both counts 0 this still adds an empty write, so the chip is addressed without data.
    if (request.WriteCount > 0 || request.ReadCount == 0) {
        messages[count++] = {address, 0, request.WriteCount,
                             const_cast<__u8*>(request.WriteData)};  // i2c-dev only reads it
    }
    if (request.ReadCount > 0) {
        messages[count++] = {address, I2C_M_RD, request.ReadCount, request.ReadData};
    }
    i2c_rdwr_ioctl_data transaction{messages, count};
    // I2C_RDWR returns the number of messages done, which Ioctl turns into 0.
    return device_.Ioctl(I2C_RDWR, &transaction);
}

// The data pointer may be null where the transaction carries none; a single written byte travels
// in command.
std::uint16_t I2cDevBackend::Smbus(bool read, std::uint8_t command, std::uint32_t size,
                                   void* data) {
    i2c_smbus_ioctl_data transaction{};
    transaction.read_write = read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE;
    transaction.command = command;
    transaction.size = size;
    transaction.data = static_cast<i2c_smbus_data*>(data);
    return device_.Ioctl(I2C_SMBUS, &transaction);
}

// Picks the one SMBus transaction with the shape of the request, if the adapter offers it, taking
// the first written byte as the command. Writing {0x0A} and reading 1 becomes a byte data read
// with command 0x0A. Nothing is split: a request without a match is unsupported.
std::uint16_t I2cDevBackend::SmbusTransfer(const BusRequest& request, unsigned long functions) {
    const std::uint16_t writes = request.WriteCount;
    const std::uint16_t reads = request.ReadCount;
    i2c_smbus_data data{};
    if (writes == 1 && reads == 1 && (functions & I2C_FUNC_SMBUS_READ_BYTE_DATA) != 0) {
        const std::uint16_t status = Smbus(true, request.WriteData[0], I2C_SMBUS_BYTE_DATA, &data);
        // The caller's buffer is written only on success.
        if (status == 0) {
            request.ReadData[0] = data.byte;
        }
        return status;
    }
    if (writes == 1 && reads > 1 && reads <= I2C_SMBUS_BLOCK_MAX &&
        (functions & I2C_FUNC_SMBUS_READ_I2C_BLOCK) != 0) {
        // block[0] holds the length and the data starts at block[1]: to read 4 bytes, block[0] is
        // 4 and block[1] to block[4] are copied out.
        data.block[0] = static_cast<__u8>(reads);
        const std::uint16_t status =
            Smbus(true, request.WriteData[0], I2C_SMBUS_I2C_BLOCK_DATA, &data);
        if (status == 0) {
            std::memcpy(request.ReadData, data.block + 1, reads);
        }
        return status;
    }
    if (writes == 2 && reads == 0 && (functions & I2C_FUNC_SMBUS_WRITE_BYTE_DATA) != 0) {
        data.byte = request.WriteData[1];
        return Smbus(false, request.WriteData[0], I2C_SMBUS_BYTE_DATA, &data);
    }
    // The first byte goes as the command, so up to 33 bytes fit: 5 written bytes become the
    // command, a length of 4 and 4 data bytes.
    if (writes > 2 && writes - 1 <= I2C_SMBUS_BLOCK_MAX && reads == 0 &&
        (functions & I2C_FUNC_SMBUS_WRITE_I2C_BLOCK) != 0) {
        data.block[0] = static_cast<__u8>(writes - 1);
        std::memcpy(data.block + 1, request.WriteData + 1, writes - 1u);
        return Smbus(false, request.WriteData[0], I2C_SMBUS_I2C_BLOCK_DATA, &data);
    }
    if (writes == 1 && reads == 0 && (functions & I2C_FUNC_SMBUS_WRITE_BYTE) != 0) {
        return Smbus(false, request.WriteData[0], I2C_SMBUS_BYTE, nullptr);
    }
    if (writes == 0 && reads == 1 && (functions & I2C_FUNC_SMBUS_READ_BYTE) != 0) {
        const std::uint16_t status = Smbus(true, 0, I2C_SMBUS_BYTE, &data);
        if (status == 0) {
            request.ReadData[0] = data.byte;
        }
        return status;
    }
    if (writes == 0 && reads == 0 && (functions & I2C_FUNC_SMBUS_QUICK) != 0) {
        return Smbus(false, 0, I2C_SMBUS_QUICK, nullptr);
    }
    return CARDI2C_STATUS_UNSUPPORTED;
}

// The steps build on each other: a bad request is refused before the device is opened, the
// functions choose the kind of transfer, and the claim comes before any byte is sent. Port 0x8A
// becomes address 0x45. The node stays open for the next request until Release.
std::uint16_t I2cDevBackend::Transfer(const BusRequest& request) {
    if (std::uint16_t status = CheckRequest(request); status != CARDI2C_STATUS_OK) {
        return status;
    }
    if (std::uint16_t status = OpenAdapter(); status != 0) {
        return status;
    }
    unsigned long functions = 0;
    if (std::uint16_t status = Functions(functions); status != 0) {
        return Failed(FailureStage::kCheck, node_, status);
    }
    // The card speaks of 8-bit addresses (the write address); i2c-dev of 7-bit ones.
    const auto address = static_cast<std::uint8_t>(request.Port >> 1);
    if (std::uint16_t status = Claim(address); status != 0) {
        return Failed(FailureStage::kClaim, node_, status);
    }
    const std::uint16_t status = (functions & I2C_FUNC_I2C) != 0
                                     ? PlainTransfer(request, address)
                                     : SmbusTransfer(request, functions);
    return status == 0 ? 0 : Failed(FailureStage::kTransfer, node_, status);
}

// Takes a 7-bit address, unlike Transfer, and leaves the node open for the next probe.
std::uint16_t I2cDevBackend::Probe(std::uint8_t address, bool quick) {
    if (std::uint16_t status = OpenAdapter(); status != 0) {
        return status;
    }
    unsigned long functions = 0;
    if (std::uint16_t status = Functions(functions); status != 0) {
        return status;
    }
    const bool smbus = quick ? (functions & I2C_FUNC_SMBUS_QUICK) != 0
                             : (functions & I2C_FUNC_SMBUS_READ_BYTE) != 0;
    // A byte read can fall back on plain I2C; a quick write has no fallback here.
    if (!smbus && (quick || (functions & I2C_FUNC_I2C) == 0)) {
        return CARDI2C_STATUS_UNSUPPORTED;
    }
    // A chip that a driver owns ends the probe here with EBUSY, before anything is sent, unless
    // claims are forced.
    if (std::uint16_t status = Claim(address); status != 0) {
        return status;
    }
    if (smbus) {
        i2c_smbus_data data{};
        return quick ? Smbus(false, 0, I2C_SMBUS_QUICK, nullptr)
                     : Smbus(true, 0, I2C_SMBUS_BYTE, &data);
    }
    __u8 byte = 0;
    i2c_msg message = {address, I2C_M_RD, 1, &byte};
    i2c_rdwr_ioctl_data transaction{&message, 1};
    return device_.Ioctl(I2C_RDWR, &transaction);
}

}  // namespace cardi2c

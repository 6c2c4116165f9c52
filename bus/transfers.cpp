// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "bus/transfers.h"

#include "base/hex.h"
#include "common/bus_failure.h"
#include "common/decoder.h"
#include "common/warning.h"

namespace bus {

namespace {

using base::Ascii;
using base::String;

// Runs register reads and writes as single bus transactions and words the ones that fail. Every
// transfer goes through Access, whose status is 0 on success. I2CWrite, I2CRead and ReadRegister
// report a failure at once, with a warning and a box; TryWrite, TryReadRegister and PeekRegister
// stay silent, and a caller that keeps the status can pass it to ReportWrite or ReportRead later.
String StatusNumber(std::uint16_t status) {
    return base::Decimal(status);
}

// " 0xNN" for each byte, cut at 255 characters, then the first blank removed.
String ByteList(const String& bytes) {
    String list;
    // Each byte takes five characters, so 51 bytes fill the 255 and later ones are dropped. The
    // bytes 07 A0 give " 0x07 0xA0", then "0x07 0xA0".
    for (std::size_t i = 0; i < bytes.Length(); ++i) {
        list += Ascii(" 0x") + base::Hex2(static_cast<std::uint8_t>(bytes[i]));
    }
    if (!list.Empty() && list[0] == ' ') {
        list.DeleteFirst();
    }
    return list;
}

String WriteErrorText(std::uint16_t status, const String& bytes, bool english) {
    const String list = ByteList(bytes);
    if (english) {
        return Ascii("Error #") + StatusNumber(status) +
               Ascii(" occured while sending commands [") + list + Ascii("] to I2C device.");
    }
    // Czech letters need FromUtf8, since a String holds Windows-1250 bytes; Ascii would copy the
    // UTF-8 bytes unconverted.
    return String::FromUtf8("Při posílání příkazu [") + list +
           String::FromUtf8("] na I2C zařízení došlo k chybě č. ") + StatusNumber(status) +
           Ascii(".");
}

// The register number plays no part: the text names the device.
String ReadErrorText(std::uint16_t status, std::uint8_t address, bool english) {
    const String port = Ascii("0x") + base::Hex2(address);
    if (english) {
        return Ascii("Error #") + StatusNumber(status) +
               Ascii(" occured while reading from port ") + port + Ascii(" of I2C device.");
    }
    return String::FromUtf8("Při čtení z portu ") + port +
           String::FromUtf8(" I2C zařízení došlo k chybě č. ") + StatusNumber(status) + Ascii(".");
}

}  // namespace

// The warning uses the line from FailureText whatever the message language; only the box follows
// the language. Both prefer the library's own words and fall back on FailureLine, built from the
// status and the address, when those are empty.
void Transfers::Report(const String& text, const std::string& what, std::uint16_t status,
                       std::uint8_t address) {
    common::FailureContext failure;
    failure.Status = status;
    failure.Port = address;
    std::string line = entry_.FailureText(status);
    if (line.empty()) {
        line = common::FailureLine(failure);
    }
    common::Warn("could not " + what + " the device at 0x" +
                 std::string(base::Hex2(address).Bytes()) + ": " + line);
    // Under the box's fixed text, the same words in the message language.
    std::string detail = line;
    if (!language_.IsEnglish()) {
        detail = entry_.FailureTextIn(status, false);
        if (detail.empty()) {
            detail = common::FailureLine(failure, common::FailureLanguage::kCzech);
        }
    }
    boxes_.DetailedMessageBox(text, detail, Ascii("I2C"), platform::kMbOk | platform::kMbIconStop);
}

// The counts are narrowed to 16 bits. The callers here stay within that: a String has at most 255
// bytes, and I2CRead's count is already 16 bits wide.
std::uint16_t Transfers::Access(std::uint8_t address, std::span<const std::uint8_t> write,
                                std::span<std::uint8_t> read) {
    BusRequest request{};
    request.Port = address;
    request.WriteCount = static_cast<std::uint16_t>(write.size());
    request.ReadCount = static_cast<std::uint16_t>(read.size());
    request.WriteData = write.data();
    request.ReadData = read.data();
    entry_.I2cAccess(request);
    return request.Status;
}

std::uint16_t Transfers::TryWrite(std::uint8_t address, const String& bytes) {
    const std::string_view data = bytes.Bytes();
    // The empty read span gives a ReadCount of 0, so the transaction only writes.
    return Access(address, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, {});
}

void Transfers::ReportWrite(std::uint16_t status, std::uint8_t address, const String& bytes) {
    Report(WriteErrorText(status, bytes, language_.IsEnglish()),
           "send [" + std::string(ByteList(bytes).Bytes()) + "] to", status, address);
}

// The box names only the device, so the register number reaches the user through the warning
// alone.
void Transfers::ReportRead(std::uint16_t status, std::uint8_t address, std::uint8_t reg) {
    Report(ReadErrorText(status, address, language_.IsEnglish()),
           "read register 0x" + std::string(base::Hex2(reg).Bytes()) + " of", status, address);
}

std::uint16_t Transfers::I2CWrite(std::uint8_t address, const String& bytes) {
    const std::uint16_t status = TryWrite(address, bytes);
    if (status != 0) {
        ReportWrite(status, address, bytes);
    }
    return status;
}

std::uint16_t Transfers::I2CRead(std::uint8_t address, std::uint8_t reg, std::uint8_t* buffer,
                                 std::uint16_t count) {
    // One transaction writes the register number and then reads `count` bytes, so `buffer` must
    // have room for that many.
    const std::uint16_t status = Access(address, {&reg, 1}, {buffer, count});
    if (status != 0) {
        ReportRead(status, address, reg);
    }
    return status;
}

// A 0 from here can be the register's value or a failed read. Callers that must tell them apart
// use TryReadRegister or PeekRegister.
std::uint8_t Transfers::ReadRegister(std::uint8_t reg) {
    // A failed read gives the callers a defined 0, whatever the library left
    // in the buffer.
    std::uint8_t value = 0;
    return I2CRead(common::DecoderAddress, reg, &value, 1) == 0 ? value : 0;
}

Transfers::RegisterRead Transfers::TryReadRegister(std::uint8_t reg) {
    std::uint8_t value = 0;
    const std::uint16_t status = Access(common::DecoderAddress, {&reg, 1}, {&value, 1});
    // The value is forced to 0 on failure, as the library may have written to it; Status decides
    // whether it counts.
    return {status, status == 0 ? value : std::uint8_t{0}};
}

// Drops the status but keeps the failure visible: a register that holds 0 gives 0, a failed read
// gives nullopt.
std::optional<std::uint8_t> Transfers::PeekRegister(std::uint8_t reg) {
    const RegisterRead read = TryReadRegister(reg);
    if (read.Status != 0) {
        return std::nullopt;
    }
    return read.Value;
}

}  // namespace bus

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The program's bus operations over I2CACCESS, each reporting its own
// failure in a message box in the chosen language.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/short_string.h"
#include "bus/bus_entry.h"
#include "bus/message_language.h"
#include "platform/message_boxes.h"

namespace bus {

class Transfers {
  public:
    Transfers(BusEntry& entry, const MessageLanguage& language, platform::MessageBoxes& boxes)
        : entry_(entry), language_(language), boxes_(boxes) {}

    // Sends every byte of `bytes` to the device in one transaction.
    std::uint16_t I2CWrite(std::uint8_t address, const base::String& bytes);
    // Sends the register number, then receives `count` bytes into `buffer`.
    std::uint16_t I2CRead(std::uint8_t address, std::uint8_t reg, std::uint8_t* buffer,
                          std::uint16_t count);
    // One register of the decoder; 0 when the read failed.
    std::uint8_t ReadRegister(std::uint8_t reg);
    // One register of the decoder without a report: nullopt when the read
    // failed. For looking again at what the user did not ask about.
    std::optional<std::uint8_t> PeekRegister(std::uint8_t reg);

    // The transfers without their report, for a caller that has something
    // to do before the user is told (or that tells nobody): the status
    // they ended with, and of a read the byte (0 after a failure).
    struct RegisterRead {
        std::uint16_t Status = 0;
        std::uint8_t Value = 0;
    };
    RegisterRead TryReadRegister(std::uint8_t reg);
    std::uint16_t TryWrite(std::uint8_t address, const base::String& bytes);
    // The report of a failed I2CWrite or I2CRead, as they give it.
    void ReportWrite(std::uint16_t status, std::uint8_t address, const base::String& bytes);
    void ReportRead(std::uint16_t status, std::uint8_t address, std::uint8_t reg);

  private:
    // One transaction: `write` is sent, then `read` is filled. The status
    // it ended with.
    std::uint16_t Access(std::uint8_t address, std::span<const std::uint8_t> write,
                         std::span<std::uint8_t> read);
    // The box of the failure, and one line on stderr that says in words
    // what failed, for the desktop's journal. The box's text is fixed and
    // gives only the number: the same words, in the message language, go
    // under it.
    void Report(const base::String& text, const std::string& what, std::uint16_t status,
                std::uint8_t address);

    BusEntry& entry_;
    const MessageLanguage& language_;
    platform::MessageBoxes& boxes_;
};

}  // namespace bus

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What a failed transaction means, in words, and what to do about it: one
// table for every program that reports a failure of the bus library (the
// library itself for the rules it applies, cardi2c, normflip). The same
// number means different things at different steps: ENODEV before the node
// opened is a missing device, after it a chip that does not answer.
#pragma once

#include <cstdint>
#include <string>

#include "common/bus_forms.h"

namespace common {

// Where the transaction stopped.
enum class FailureStage {
    kUnknown,   // only the status is known (an older library)
    kFind,      // finding the card by its name: not plugged in, or not one
    kOpen,      // opening the node
    kCheck,     // asking the node what it is (I2C_FUNCS, VIDIOC_QUERYCAP)
    kClaim,     // claiming the decoder's address (I2C_SLAVE)
    kTransfer,  // the transfer itself
    kInjected,  // a failure that 'cardi2c fail' asked for
};

struct FailureContext {
    BusKind Kind = BusKind::kNone;
    FailureStage Stage = FailureStage::kUnknown;
    std::uint16_t Status = 0;
    std::uint16_t Port = 0;  // the 8-bit address of the transaction
    // The device as the user chose it, with what it resolved to:
    // "i2c:SMBus stub driver (/dev/i2c-0)".
    std::string Device;
    // What else is known: the driver that holds the address, the inputs of
    // a video device, the cards that are plugged in.
    std::string Detail;
};

struct FailureWords {
    std::string Cause;  // "no device answers at 0x88"
    std::string Fix;    // "find the card's bus with 'cardi2c scan -b BUS'"; may be empty
};

// The language of the words: English for the tools and the journal, Czech
// where the program's messages are Czech.
enum class FailureLanguage { kEnglish, kCzech };

FailureWords DescribeFailure(const FailureContext& failure,
                             FailureLanguage language = FailureLanguage::kEnglish);

// The one line: "DEVICE: CAUSE (status N); FIX".
std::string FailureLine(const FailureContext& failure,
                        FailureLanguage language = FailureLanguage::kEnglish);

}  // namespace common

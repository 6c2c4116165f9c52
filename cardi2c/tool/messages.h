// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What cardi2c says when something fails, and what it asks before it
// touches a hardware bus: a failed transfer's status in words, what a user
// can do about it on each kind of bus, and the usage error.
#pragma once

#include <cstdint>
#include <string>

namespace cardi2c_tool {

constexpr int kUsageError = 2;

// Says `reason` and the way to the usage on standard error; the exit code
// of a usage error.
int UsageError(const std::string& reason);

// The status in words: the library's own numbers, or the system's error.
std::string StatusText(std::uint16_t status);

// What a user can do about a failure on a real bus (the library's name of
// it: a device path or v4l2:PATH); nullptr where there is nothing to say.
const char* Hint(const std::string& bus, std::uint16_t status);

// A line that says what else to do, beyond Hint, from what the system shows
// of the bus: the kernel driver that holds the decoder, the inputs of a
// video device; empty when there is none.
std::string MoreHint(const std::string& bus, std::uint16_t status);

// One transaction's status, and whether it is one that 'cardi2c fail' asked
// for: that is a number of the user's, no error of the system's.
struct Outcome {
    std::uint16_t status;
    bool injected;
};

// The lines that report a failed transfer on `bus`, each ending in a newline.
std::string FailureReport(const Outcome& outcome, const std::string& bus);

// Reports a failed transfer on the library's bus; the exit code, 1.
int TransferFailed(const Outcome& outcome);

// Says that the library has no shared block; the exit code, 1.
int NoBlock();

// Asks before a command touches a hardware bus; only a person at a
// terminal can answer, anything else needs -y (`what` names the command).
bool Confirmed(const std::string& warning, const char* what);

}  // namespace cardi2c_tool

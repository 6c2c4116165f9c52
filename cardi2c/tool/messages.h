// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What cardi2c says when something fails, and what it asks before it
// touches a hardware bus: a failed transfer in the library's words (the
// device, the cause and what to do), and the usage error.
#pragma once

#include <cstdint>
#include <string>

namespace cardi2c_tool {

constexpr int kUsageError = 2;

// Says `reason` and the way to the usage on standard error; the exit code
// of a usage error.
int UsageError(const std::string& reason);

// One transaction's status, and whether it is one that 'cardi2c fail' asked
// for: that is a number of the user's, no error of the system's.
struct Outcome {
    std::uint16_t status;
    bool injected;
};

// The line that reports a failed transfer, ending in a newline: `words`
// are the library's for its status (the device, the cause and what to do,
// cardi2c_failure_text), the same that every program of the library gives.
std::string FailureReport(const Outcome& outcome, const std::string& bus, const std::string& words);

// The library's words for a failed transfer of this process with `status`.
std::string LibraryWords(std::uint16_t status);

// Reports a failed transfer on the library's bus; the exit code, 1.
int TransferFailed(const Outcome& outcome);

// Whether the bus is there before a command asks to touch it: reaches it
// as a transfer would (cardi2c_check_bus) and, when it is not, says why
// and gives false. The simulated card is always there.
bool BusReachable(const std::string& bus);

// Says that the library has no shared block; the exit code, 1.
int NoBlock();
// Why the library has no block, for a message: "CARDI2C_SHM=none" only
// where it says so; else the library's own line above says why.
std::string WhyNoBlock();

// Asks before a command touches a hardware bus, and reads the answer from
// standard input, terminal or pipe; no answer (its end) is a no, and says
// to give -y (`what` names the command).
bool Confirmed(const std::string& warning, const char* what);

}  // namespace cardi2c_tool

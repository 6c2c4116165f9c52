// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cardi2c.h"
#include "cardi2c_admin.h"
#include "common/bus_forms.h"

namespace cardi2c_tool {

// Writes the tool's complaints and its question to standard error, which keeps them out of a
// command's output. The functions that return int give the exit code for the command to pass on, 2
// for usage and 1 otherwise; those that return bool have already said why when they give false.
// TransferFailed joins LibraryWords and FailureReport, which only build text.
int UsageError(const std::string& reason) {
    std::fprintf(stderr, "cardi2c: %s\nRun 'cardi2c help' for the usage.\n", reason.c_str());
    return kUsageError;
}

std::string FailureReport(const Outcome& outcome, const std::string& bus,
                          const std::string& words) {
    const std::string status = std::to_string(outcome.status);
    if (outcome.injected) {
        return "cardi2c: transfer failed with status " + status +
               (common::KindOf(bus) == common::BusKind::kSimulated ? " (simulated card)" : "") +
               ", as 'cardi2c fail' asked; 'cardi2c fail 0' clears it\n";
    }
    return "cardi2c: transfer failed: " + words + "\n";
}

std::string LibraryWords(std::uint16_t status) {
    char words[2048];
    // A negative result means there is no text to use, so the bare number stands in: 5 gives
    // "status 5".
    if (cardi2c_failure_text(status, words, sizeof words) < 0) {
        return "status " + std::to_string(status);
    }
    return words;
}

int TransferFailed(const Outcome& outcome) {
    std::fputs(FailureReport(outcome, cardi2c_bus_name(), LibraryWords(outcome.status)).c_str(),
               stderr);
    return 1;
}

std::string WhyNoBlock() {
    const char* name = std::getenv("CARDI2C_SHM");
    return name != nullptr && std::strcmp(name, "none") == 0
               ? "CARDI2C_SHM=none"
               : "the library could not use it: see above";
}

bool BusReachable(const std::string& bus) {
    char words[2048];
    // The simulated card is tested first, so the library is not asked about it.
    if (common::KindOf(bus) == common::BusKind::kSimulated ||
        cardi2c_check_bus(bus.c_str(), words, sizeof words) == 0) {
        return true;
    }
    std::fprintf(stderr, "cardi2c: %s\n", words);
    return false;
}

int NoBlock() {
    std::fprintf(stderr, "cardi2c: the library has no shared block (%s)\n", WhyNoBlock().c_str());
    return 1;
}

bool Confirmed(const std::string& warning, const char* what) {
    // The answer comes from standard input, a terminal or not, as i2cset
    // reads it: `yes | cardi2c set 1 6` answers yes.
    std::fprintf(stderr, "WARNING! %s\nContinue? [Y/n] ", warning.c_str());
    std::fflush(stderr);
    // fgets stores at most 15 characters here, and only the first one decides; the rest of a
    // longer line stays unread.
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        std::fprintf(stderr,
                     "\ncardi2c: no answer on standard input: give -y to %s without being "
                     "asked\n",
                     what);
        return false;
    }
    if (isatty(STDIN_FILENO) == 0) {
        std::fputs(answer, stderr);  // what a pipe answered, for the log
    }
    // A bare Enter counts as yes, as the capital Y in the prompt shows. "yes" passes by its first
    // letter, while a leading blank refuses.
    if (answer[0] != '\n' && answer[0] != 'y' && answer[0] != 'Y') {
        std::fputs("Aborting on user request.\n", stderr);
        return false;
    }
    return true;
}

}  // namespace cardi2c_tool

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cardi2c.h"
#include "cardi2c_admin.h"
#include "common/decoder.h"

namespace cardi2c_tool {

namespace {

// The kernel driver that holds the decoder's address on an i2c-dev bus, as
// sysfs names it; empty when none does or it cannot be told.
std::string DriverHolding(const std::string& bus) {
    const std::size_t dash = bus.rfind('-');
    if (!bus.starts_with("/dev/i2c-") || dash == std::string::npos) {
        return {};
    }
    char link[64];
    std::snprintf(link, sizeof link, "/sys/bus/i2c/devices/%s-%04x/driver",
                  bus.substr(dash + 1).c_str(), common::DecoderAddress >> 1);
    std::error_code error;
    const std::filesystem::path driver = std::filesystem::read_symlink(link, error);
    return error ? std::string() : driver.filename().string();
}

}  // namespace

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "cardi2c: %s\nRun 'cardi2c help' for the usage.\n", reason.c_str());
    return kUsageError;
}

std::string StatusText(std::uint16_t status) {
    switch (status) {
        case CARDI2C_STATUS_BAD_REQUEST:
            return "a request whose counts and buffers do not fit";
        case CARDI2C_STATUS_NO_BACKEND:
            return "CARDI2C_BUS names no bus";
        case CARDI2C_STATUS_STANDARD_NOT_TAKEN:
            return "the driver did not take the standard";
        case CARDI2C_STATUS_LIBRARY_FAULT:
            return "the bus library failed (out of memory?)";
        case CARDI2C_STATUS_UNSUPPORTED:
            return "the adapter cannot carry such a transfer";
        case CARDI2C_STATUS_NOT_CAPTURE:
            return "the video device does not capture video";
        case CARDI2C_STATUS_NO_SUCH_STANDARD:
            return "register 0x01 names no standard (3 PAL, 6 SECAM)";
        default:
            return std::strerror(status);
    }
}

std::string MoreHint(const std::string& bus, std::uint16_t status) {
    const bool video = bus.starts_with("v4l2:");
    if (!video && status == EBUSY) {
        const std::string driver = DriverHolding(bus);
        return (driver.empty() ? "a kernel driver" : "the kernel driver " + driver) +
               " holds the decoder at 0x44; use its video device (-b v4l2:/dev/videoN, or "
               "cardi2c use v4l2:/dev/videoN), or claim it all the same with -f if you know "
               "the driver leaves it alone";
    }
    if (video && (status == ENODATA || status == EINVAL)) {
        char inputs[1024];
        const std::string device = bus.substr(5);
        if (cardi2c_video_inputs(device.c_str(), inputs, sizeof inputs) == 0) {
            return std::string(inputs) + "; choose one with standards: v4l2-ctl -d " + device +
                   " --set-input N";
        }
    }
    return {};
}

const char* Hint(const std::string& bus, std::uint16_t status) {
    const bool video = bus.starts_with("v4l2:");
    switch (status) {
        case ENOENT:
        case ENODEV:
            return video ? "there is no such video device; 'cardi2c buses' shows them"
                         : "there is no such bus device; load i2c-dev (modprobe i2c-dev) and "
                           "find the card's bus with 'cardi2c buses'";
        case EACCES:
        case EPERM:
            return video ? "permission denied; add your user to the video group "
                           "(sudo usermod -aG video $USER) and log in again"
                         : "permission denied; add your user to group i2c, which i2c-tools' udev "
                           "rule gives the i2c-dev nodes (sudo usermod -aG i2c $USER), and log in "
                           "again; without i2c-tools, see PERMISSIONS in cardi2c(1)";
        case ENXIO:
        case EREMOTEIO:
        case ETIMEDOUT:
            return video ? nullptr
                         : "no device answers at 0x88 on this bus; find the card's bus with "
                           "'cardi2c scan -b BUS'";
        case EBUSY:
            return video ? "the device is busy: another program is streaming from it; stop it, "
                           "or change the standard there"
                         : nullptr;  // MoreHint names the driver
        case EINVAL:
            return video ? "the device's current input has no such standard" : nullptr;
        case ENODATA:
            return video ? "the current input has no video standard (a digital input?)" : nullptr;
        case ENOTTY:
            return video ? "the device has no standard support on this input"
                         : "this is not an I2C bus device";
        case CARDI2C_STATUS_STANDARD_NOT_TAKEN:
            return "the driver chose another standard; 'cardi2c list' shows which";
        case CARDI2C_STATUS_UNSUPPORTED:
            return "this adapter speaks SMBus only and has no such transaction; the card's "
                   "decoder is probably on another bus ('cardi2c scan -b BUS')";
        case CARDI2C_STATUS_NOT_CAPTURE:
            return "this node is not a capture device (an output or metadata node?); "
                   "'cardi2c list' shows the capture nodes";
        default:
            return nullptr;
    }
}

std::string FailureReport(const Outcome& outcome, const std::string& bus) {
    const bool simulated = bus == "sim";
    const std::string where = simulated ? " (simulated card)" : "";
    const std::string status = std::to_string(outcome.status);
    if (outcome.injected) {
        return "cardi2c: transfer failed with status " + status + where +
               ", as 'cardi2c fail' asked; 'cardi2c fail 0' clears it\n";
    }
    std::string report = "cardi2c: transfer failed with status " + status + " (" +
                         StatusText(outcome.status) + ")" + where + "\n";
    if (!simulated) {
        if (const char* hint = Hint(bus, outcome.status)) {
            report += "cardi2c: " + bus + ": " + hint + "\n";
        }
        if (const std::string more = MoreHint(bus, outcome.status); !more.empty()) {
            report += "cardi2c: " + bus + ": " + more + "\n";
        }
    }
    return report;
}

int TransferFailed(const Outcome& outcome) {
    std::fputs(FailureReport(outcome, cardi2c_bus_name()).c_str(), stderr);
    return 1;
}

int NoBlock() {
    std::fputs("cardi2c: the library has no shared block (CARDI2C_SHM)\n", stderr);
    return 1;
}

bool Confirmed(const std::string& warning, const char* what) {
    if (isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr,
                     "cardi2c: %s\ncardi2c: standard input is not a terminal: give -y to %s "
                     "without being asked\n",
                     warning.c_str(), what);
        return false;
    }
    std::fprintf(stderr, "WARNING! %s\nContinue? [Y/n] ", warning.c_str());
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr ||
        (answer[0] != '\n' && answer[0] != 'y' && answer[0] != 'Y')) {
        std::fputs("Aborting on user request.\n", stderr);
        return false;
    }
    return true;
}

}  // namespace cardi2c_tool

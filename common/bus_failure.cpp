// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/bus_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cardi2c.h"
#include "common/escaped.h"

namespace common {

namespace {

std::string Address(std::uint16_t port) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", port & 0xFF);
    return text;
}

// The words that hold on any bus: the library's own numbers.
bool LibraryWords(const FailureContext& f, FailureWords& words) {
    switch (f.Status) {
        case CARDI2C_STATUS_BAD_REQUEST:
            words = {"a request whose counts and buffers do not fit", ""};
            return true;
        case CARDI2C_STATUS_NO_BACKEND:
            words = {"the bus names no backend",
                     "choose one of sim, /dev/i2c-N, i2c:NAME or v4l2:/dev/videoN with "
                     "'cardi2c use'"};
            return true;
        case CARDI2C_STATUS_LIBRARY_FAULT:
            words = {"the bus library failed (out of memory?)", ""};
            return true;
        case CARDI2C_STATUS_NOT_PLUGGED_IN:
            words = {"the card is not plugged in",
                     f.Detail.empty() ? std::string("no card is plugged in now; plug it in, or "
                                                    "choose another with 'cardi2c use'")
                                      : "plugged in now: " + f.Detail +
                                            "; plug it in, or choose one of those with "
                                            "'cardi2c use'"};
            return true;
        case CARDI2C_STATUS_UNSUPPORTED:
            words = {"the adapter cannot carry such a transfer",
                     "this adapter speaks SMBus only; the card's decoder is probably on another "
                     "bus ('cardi2c scan -b BUS')"};
            return true;
        case CARDI2C_STATUS_STANDARD_NOT_TAKEN:
            words = {f.Detail.empty() ? std::string("the driver chose another standard") : f.Detail,
                     "'cardi2c list' shows which"};
            return true;
        case CARDI2C_STATUS_NO_COUNTERPART:
            words = {f.Detail.empty()
                         ? std::string("no standard of that colour system has the device's lines")
                         : f.Detail,
                     "PAL-M, PAL-60 and NTSC have 525 lines and SECAM none; the device keeps its "
                     "standard (v4l2-ctl -s sets another)"};
            return true;
        case CARDI2C_STATUS_NOT_CAPTURE:
            words = {"this node is not a capture device (an output or metadata node?)",
                     "'cardi2c list' shows the capture nodes"};
            return true;
        case CARDI2C_STATUS_NO_SUCH_STANDARD:
            words = {"register 0x01 names no standard (3 PAL, 6 SECAM)", ""};
            return true;
        case CARDI2C_STATUS_NAME_SHARED:
            words = {"several adapters have this name (" + f.Detail + ")",
                     "choose one by its number with 'cardi2c use N' (numbers can change)"};
            return true;
        default:
            return false;
    }
}

FailureWords I2cWords(const FailureContext& f) {
    const bool opened = f.Stage != FailureStage::kOpen && f.Stage != FailureStage::kFind &&
                        f.Stage != FailureStage::kUnknown;
    const std::string nothing = "no device answers at " + Address(f.Port);
    const std::string scan = "find the card's bus with 'cardi2c scan -b BUS'";
    switch (f.Status) {
        case ENOENT:
            return {"there is no such bus device",
                    "load i2c-dev (modprobe i2c-dev) and find the card's bus with "
                    "'cardi2c buses'"};
        case ENODEV:
            // i2c-stub answers an address without a chip so.
            if (opened) {
                return {nothing, scan};
            }
            return {"there is no such bus device",
                    "load i2c-dev (modprobe i2c-dev) and find the card's bus with "
                    "'cardi2c buses'"};
        case EACCES:
        case EPERM:
            return {"permission denied",
                    "add your user to group i2c, which i2c-tools' udev rule gives the i2c-dev "
                    "nodes (sudo usermod -aG i2c $USER), and log in again; without i2c-tools, "
                    "see PERMISSIONS in cardi2c(1)"};
        case ENXIO:  // also the library's CARDI2C_STATUS_NO_DEVICE
        case EREMOTEIO:
        case ETIMEDOUT:
            return {nothing, scan};
        case EBUSY:
            return {(f.Detail.empty() ? std::string("a kernel driver")
                                      : "the kernel driver " + f.Detail) +
                        " holds the decoder at 0x44",
                    "use its video device (cardi2c use v4l2:/dev/videoN), or claim it all the "
                    "same with -f if you know the driver leaves it alone"};
        case ENOTTY:
            return {"this is not an I2C bus device", "'cardi2c buses' lists them"};
        default:
            return {std::strerror(f.Status), ""};
    }
}

FailureWords VideoWords(const FailureContext& f) {
    // The library names the inputs that have standards, and the line that
    // chooses one.
    const std::string inputs =
        f.Detail.empty() ? std::string("'cardi2c list' shows the inputs") : f.Detail;
    switch (f.Status) {
        case ENOENT:
        case ENODEV:
            return {"there is no such video device", "'cardi2c list' shows them"};
        case EACCES:
        case EPERM:
            return {"permission denied",
                    "add your user to the video group (sudo usermod -aG video $USER) and log "
                    "in again"};
        case EBUSY:
            return {"the device is busy: another program is streaming from it",
                    "stop it, or change the standard there"};
        case EINVAL:
            return {"the current input has no such standard", inputs};
        case ENODATA:
            return {"the current input has no video standard (a digital input?)", inputs};
        case ENOTTY:
            if (f.Stage == FailureStage::kCheck) {
                return {"this is no Video4Linux device", "'cardi2c list' shows them"};
            }
            return {"the device has no standard support on this input", inputs};
        case CARDI2C_STATUS_NO_DEVICE:
            if (f.Port != 0x88) {
                return {"only the decoder at 0x88 is there, not " + Address(f.Port), ""};
            }
            return {std::strerror(f.Status), ""};
        default:
            return {std::strerror(f.Status), ""};
    }
}

}  // namespace

FailureWords DescribeFailure(const FailureContext& failure) {
    if (failure.Stage == FailureStage::kInjected) {
        return {"a failure that 'cardi2c fail' asked for", "'cardi2c fail 0' clears it"};
    }
    FailureWords words;
    if (LibraryWords(failure, words)) {
        return words;
    }
    switch (failure.Kind) {
        case BusKind::kI2c:
            return I2cWords(failure);
        case BusKind::kVideo:
            return VideoWords(failure);
        case BusKind::kSimulated:
            if (failure.Status == CARDI2C_STATUS_NO_DEVICE) {
                return {
                    "the simulated card has only the decoder at 0x88, not " + Address(failure.Port),
                    ""};
            }
            break;
        case BusKind::kNone:
            break;
    }
    return {failure.Status < 256 ? std::strerror(failure.Status) : "the library's own failure", ""};
}

std::string FailureLine(const FailureContext& failure) {
    const FailureWords words = DescribeFailure(failure);
    // The device is the user's own text (CARDI2C_BUS, the chosen bus):
    // never a control sequence for the terminal.
    std::string line = failure.Device.empty() ? std::string() : Escaped(failure.Device) + ": ";
    line += words.Cause + " (status " + std::to_string(failure.Status) + ")";
    if (!words.Fix.empty()) {
        line += "; " + words.Fix;
    }
    return line;
}

}  // namespace common

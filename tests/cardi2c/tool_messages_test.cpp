// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What the cardi2c tool says of a failed transfer: each status on each kind
// of bus, in the words a user reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "cardi2c.h"
#include "cardi2c/tool/messages.h"
#include "support/case_name.h"

namespace {

// Buses that the system does not have: no driver holds an address on the
// i2c bus, and the video device shows no inputs.
constexpr const char* kI2c = "/dev/i2c-250";
constexpr const char* kVideo = "v4l2:/dev/video250";

constexpr const char* kNoBusDevice =
    "there is no such bus device; load i2c-dev (modprobe i2c-dev) and find the card's bus with "
    "'cardi2c buses'";
constexpr const char* kNoVideoDevice = "there is no such video device; 'cardi2c buses' shows them";
constexpr const char* kBusPermission =
    "permission denied; add your user to group i2c, which i2c-tools' udev rule gives the i2c-dev "
    "nodes (sudo usermod -aG i2c $USER), and log in again; without i2c-tools, see PERMISSIONS in "
    "cardi2c(1)";
constexpr const char* kVideoPermission =
    "permission denied; add your user to the video group (sudo usermod -aG video $USER) and log "
    "in again";
constexpr const char* kNothingAnswers =
    "no device answers at 0x88 on this bus; find the card's bus with 'cardi2c scan -b BUS'";
constexpr const char* kStreaming =
    "the device is busy: another program is streaming from it; stop it, or change the standard "
    "there";
constexpr const char* kDriverHolds =
    "a kernel driver holds the decoder at 0x44; use its video device (-b v4l2:/dev/videoN, or "
    "cardi2c use v4l2:/dev/videoN), or claim it all the same with -f if you know the driver "
    "leaves it alone";
constexpr const char* kOtherStandard =
    "the driver chose another standard; 'cardi2c list' shows which";
constexpr const char* kSmbusOnly =
    "this adapter speaks SMBus only and has no such transaction; the card's decoder is probably "
    "on another bus ('cardi2c scan -b BUS')";
constexpr const char* kNoCaptureNode =
    "this node is not a capture device (an output or metadata node?); 'cardi2c list' shows the "
    "capture nodes";

struct FailureCase {
    const char* name;
    std::uint16_t status;
    const char* words;  // the status in words; nullptr: the system's strerror
    // What follows the status on each kind of bus: nullptr for nothing.
    const char* i2cHint;
    const char* i2cMore;
    const char* videoHint;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Expected(const FailureCase& c, const std::string& bus, const char* hint,
                     const char* more) {
    const std::string words = c.words != nullptr ? c.words : std::strerror(c.status);
    std::string report = "cardi2c: transfer failed with status " + std::to_string(c.status) + " (" +
                         words + ")" + (bus == "sim" ? " (simulated card)" : "") + "\n";
    if (hint != nullptr) {
        report += "cardi2c: " + bus + ": " + hint + "\n";
    }
    if (more != nullptr) {
        report += "cardi2c: " + bus + ": " + more + "\n";
    }
    return report;
}

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, AreReportedInTheWordsOfTheirBus) {
    const FailureCase& c = GetParam();
    const cardi2c_tool::Outcome outcome{c.status, false};
    EXPECT_EQ(cardi2c_tool::FailureReport(outcome, "sim"), Expected(c, "sim", nullptr, nullptr))
        << "the simulated card has no hints";
    EXPECT_EQ(cardi2c_tool::FailureReport(outcome, kI2c), Expected(c, kI2c, c.i2cHint, c.i2cMore));
    EXPECT_EQ(cardi2c_tool::FailureReport(outcome, kVideo),
              Expected(c, kVideo, c.videoHint, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    ::testing::Values(
        FailureCase{"NoSuchFile", ENOENT, nullptr, kNoBusDevice, nullptr, kNoVideoDevice},
        FailureCase{"NoSuchDevice", ENODEV, nullptr, kNoBusDevice, nullptr, kNoVideoDevice},
        FailureCase{"AccessDenied", EACCES, nullptr, kBusPermission, nullptr, kVideoPermission},
        FailureCase{"NotPermitted", EPERM, nullptr, kBusPermission, nullptr, kVideoPermission},
        FailureCase{"NoDeviceAtAddress", ENXIO, nullptr, kNothingAnswers, nullptr, nullptr},
        FailureCase{"RemoteIo", EREMOTEIO, nullptr, kNothingAnswers, nullptr, nullptr},
        FailureCase{"TimedOut", ETIMEDOUT, nullptr, kNothingAnswers, nullptr, nullptr},
        FailureCase{"Busy", EBUSY, nullptr, nullptr, kDriverHolds, kStreaming},
        FailureCase{"InvalidArgument", EINVAL, nullptr, nullptr, nullptr,
                    "the device's current input has no such standard"},
        FailureCase{"NoData", ENODATA, nullptr, nullptr, nullptr,
                    "the current input has no video standard (a digital input?)"},
        FailureCase{"NotATerminal", ENOTTY, nullptr, "this is not an I2C bus device", nullptr,
                    "the device has no standard support on this input"},
        FailureCase{"InputOutput", EIO, nullptr, nullptr, nullptr, nullptr},
        FailureCase{"BadRequest", CARDI2C_STATUS_BAD_REQUEST,
                    "a request whose counts and buffers do not fit", nullptr, nullptr, nullptr},
        FailureCase{"NoBackend", CARDI2C_STATUS_NO_BACKEND, "CARDI2C_BUS names no bus", nullptr,
                    nullptr, nullptr},
        FailureCase{"StandardNotTaken", CARDI2C_STATUS_STANDARD_NOT_TAKEN,
                    "the driver did not take the standard", kOtherStandard, nullptr,
                    kOtherStandard},
        FailureCase{"LibraryFault", CARDI2C_STATUS_LIBRARY_FAULT,
                    "the bus library failed (out of memory?)", nullptr, nullptr, nullptr},
        FailureCase{"Unsupported", CARDI2C_STATUS_UNSUPPORTED,
                    "the adapter cannot carry such a transfer", kSmbusOnly, nullptr, kSmbusOnly},
        FailureCase{"NotCapture", CARDI2C_STATUS_NOT_CAPTURE,
                    "the video device does not capture video", kNoCaptureNode, nullptr,
                    kNoCaptureNode},
        FailureCase{"NoSuchStandard", CARDI2C_STATUS_NO_SUCH_STANDARD,
                    "register 0x01 names no standard (3 PAL, 6 SECAM)", nullptr, nullptr, nullptr}),
    testing_support::CaseName());

TEST(InjectedFailures, AreNoErrorOfTheSystem) {
    const cardi2c_tool::Outcome injected{EBUSY, true};
    EXPECT_EQ(cardi2c_tool::FailureReport(injected, "sim"),
              "cardi2c: transfer failed with status 16 (simulated card), as 'cardi2c fail' "
              "asked; 'cardi2c fail 0' clears it\n");
    EXPECT_EQ(cardi2c_tool::FailureReport(injected, kI2c),
              "cardi2c: transfer failed with status 16, as 'cardi2c fail' asked; 'cardi2c fail "
              "0' clears it\n")
        << "no hint for a failure the user asked for";
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What a failed transfer is said to be: each status on each kind of bus, in
// the words a user reads (one table, common's, for the library, cardi2c and
// normflip alike), and cardi2c's line around them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "cardi2c.h"
#include "cardi2c/tool/messages.h"
#include "common/bus_failure.h"
#include "support/case_name.h"

namespace {

using common::BusKind;
using common::FailureStage;

// The constants from here on hold the expected wording for rows of the table below, written the
// way Said() joins it: cause, "; ", fix. A wording shared by several rows stands here once;
// kNoBusDevice, for one, serves both ENOENT and ENODEV at the open stage. The comparison is exact,
// so a change to the words in common has to be made here too.
constexpr const char* kNoBusDevice =
    "there is no such bus device; load i2c-dev (modprobe i2c-dev) and find the card's bus with "
    "'cardi2c buses'";
constexpr const char* kNoVideoDevice = "there is no such video device; 'cardi2c list' shows them";
// The two permission texts differ because the groups do: i2c for the i2c-dev nodes, video for the
// video nodes. This one has semicolons of its own, and the test compares the joined sentence, so
// it does not pin where the cause ends and the fix begins.
constexpr const char* kBusPermission =
    "permission denied; add your user to group i2c, which i2c-tools' udev rule gives the i2c-dev "
    "nodes (sudo usermod -aG i2c $USER), and log in again; without i2c-tools, see PERMISSIONS in "
    "cardi2c(1)";
constexpr const char* kVideoPermission =
    "permission denied; add your user to the video group (sudo usermod -aG video $USER) and log "
    "in again";
// The 0x88 is the port that Said() puts into the failure, so the two must change together.
constexpr const char* kNothingAnswers =
    "no device answers at 0x88; find the card's bus with 'cardi2c scan -b BUS'";
constexpr const char* kStreaming =
    "the device is busy: another program is streaming from it; stop it, or change the standard "
    "there";
// The 0x44 here is the decoder that other texts call 0x88: the 7-bit address is that byte without
// its lowest bit, 0x88 >> 1 = 0x44.
constexpr const char* kDriverHolds =
    "a kernel driver holds the decoder at 0x44; use its video device (cardi2c use "
    "v4l2:/dev/videoN), or claim it all the same with -f if you know the driver leaves it alone";
constexpr const char* kOtherStandard =
    "the driver chose another standard; 'cardi2c list' shows which";
constexpr const char* kSmbusOnly =
    "the adapter cannot carry such a transfer; this adapter speaks SMBus only; the card's "
    "decoder is probably on another bus ('cardi2c scan -b BUS')";
constexpr const char* kNoCaptureNode =
    "this node is not a capture device (an output or metadata node?); 'cardi2c list' shows the "
    "capture nodes";
constexpr const char* kInputs = "'cardi2c list' shows the inputs";

// One row is checked twice, once per kind of bus, with the same status and stage. The stage is
// part of the key because the status alone does not settle the words: ENODEV on an i2c bus means a
// missing bus device at kOpen, but an empty address at kTransfer.
struct FailureCase {
    const char* name;
    std::uint16_t status;
    FailureStage stage;
    // "cause; fix" on each kind of bus; nullptr: the system's strerror alone.
    const char* i2c;
    const char* video;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds a failure without a device or a detail, so that what comes back is the bare wording and
// can be compared with the table's text.
std::string Said(BusKind kind, const FailureCase& c) {
    common::FailureContext failure;
    failure.Kind = kind;
    failure.Stage = c.stage;
    failure.Status = c.status;
    failure.Port = 0x88;
    const common::FailureWords words = common::DescribeFailure(failure);
    // Words without a fix are returned as they are; joining them all the same would leave a
    // trailing "; ", and rows such as BadRequest would no longer match.
    return words.Fix.empty() ? words.Cause : words.Cause + "; " + words.Fix;
}

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, AreSaidInTheWordsOfTheirBus) {
    const FailureCase& c = GetParam();
    // A nullptr is turned into strerror's text at run time, so the table does not depend on the C
    // library's wording. This works because the rows with a nullptr carry errno values, never one
    // of the CARDI2C_STATUS codes.
    EXPECT_EQ(Said(BusKind::kI2c, c), c.i2c != nullptr ? c.i2c : std::strerror(c.status));
    EXPECT_EQ(Said(BusKind::kVideo, c), c.video != nullptr ? c.video : std::strerror(c.status));
}

constexpr FailureStage kOpen = FailureStage::kOpen;
constexpr FailureStage kTransfer = FailureStage::kTransfer;

// A row's name becomes part of the test's name, so it must be unique here and made of letters and
// digits, as GoogleTest demands. ENOTTY has two rows because a video node fails differently by
// stage: in a transfer the input lacks standards, at kCheck the node is no Video4Linux device at
// all.
INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    ::testing::Values(
        FailureCase{"NoSuchFile", ENOENT, kOpen, kNoBusDevice, kNoVideoDevice},
        FailureCase{"NoSuchDeviceToOpen", ENODEV, kOpen, kNoBusDevice, kNoVideoDevice},
        // On an open i2c bus ENODEV is i2c-stub's word for an empty address.
        FailureCase{"NoSuchDeviceOnTheBus", ENODEV, kTransfer, kNothingAnswers, kNoVideoDevice},
        FailureCase{"AccessDenied", EACCES, kOpen, kBusPermission, kVideoPermission},
        FailureCase{"NotPermitted", EPERM, kOpen, kBusPermission, kVideoPermission},
        FailureCase{"NoDeviceAtAddress", ENXIO, kTransfer, kNothingAnswers, nullptr},
        FailureCase{"RemoteIo", EREMOTEIO, kTransfer, kNothingAnswers, nullptr},
        FailureCase{"TimedOut", ETIMEDOUT, kTransfer, kNothingAnswers, nullptr},
        FailureCase{"Busy", EBUSY, FailureStage::kClaim, kDriverHolds, kStreaming},
        FailureCase{"InvalidArgument", EINVAL, kTransfer, nullptr,
                    "the current input has no such standard; 'cardi2c list' shows the inputs"},
        FailureCase{"NoData", ENODATA, kTransfer, nullptr,
                    "the current input has no video standard (a digital input?); 'cardi2c "
                    "list' shows the inputs"},
        FailureCase{"NotATerminal", ENOTTY, kTransfer,
                    "this is not an I2C bus device; 'cardi2c buses' lists them",
                    "the device has no standard support on this input; 'cardi2c list' shows "
                    "the inputs"},
        FailureCase{"NoVideoDeviceAtAll", ENOTTY, FailureStage::kCheck,
                    "this is not an I2C bus device; 'cardi2c buses' lists them",
                    "this is no Video4Linux device; 'cardi2c list' shows them"},
        FailureCase{"InputOutput", EIO, kTransfer, nullptr, nullptr},
        FailureCase{"BadRequest", CARDI2C_STATUS_BAD_REQUEST, kTransfer,
                    "a request whose counts and buffers do not fit",
                    "a request whose counts and buffers do not fit"},
        FailureCase{"StandardNotTaken", CARDI2C_STATUS_STANDARD_NOT_TAKEN, kTransfer,
                    kOtherStandard, kOtherStandard},
        FailureCase{"LibraryFault", CARDI2C_STATUS_LIBRARY_FAULT, kTransfer,
                    "the bus library failed (out of memory?)",
                    "the bus library failed (out of memory?)"},
        FailureCase{"Unsupported", CARDI2C_STATUS_UNSUPPORTED, kTransfer, kSmbusOnly, kSmbusOnly},
        FailureCase{"NotCapture", CARDI2C_STATUS_NOT_CAPTURE, FailureStage::kCheck, kNoCaptureNode,
                    kNoCaptureNode},
        FailureCase{"NoSuchStandard", CARDI2C_STATUS_NO_SUCH_STANDARD, kTransfer,
                    "register 0x01 names no standard (3 PAL, 6 SECAM)",
                    "register 0x01 names no standard (3 PAL, 6 SECAM)"},
        FailureCase{"NotPluggedIn", CARDI2C_STATUS_NOT_PLUGGED_IN, FailureStage::kFind,
                    "the card is not plugged in; no card is plugged in now; plug it in, or "
                    "choose another with 'cardi2c use'",
                    "the card is not plugged in; no card is plugged in now; plug it in, or "
                    "choose another with 'cardi2c use'"}),
    testing_support::CaseName());

// The words passed in already carry device, status and fix; the report may add just its prefix and
// the newline.
TEST(FailureReport, IsTheLibrarysWordsInOneLine) {
    const std::string words =
        "/dev/i2c-0: no device answers at 0x88 (status 6); find the card's bus with 'cardi2c "
        "scan -b BUS'";
    EXPECT_EQ(cardi2c_tool::FailureReport({6, false}, "/dev/i2c-0", words),
              "cardi2c: transfer failed: " + words + "\n");
    EXPECT_EQ(std::string(kInputs), "'cardi2c list' shows the inputs");
}

// The device is the user's own text (CARDI2C_BUS, a bus kept by 'cardi2c
// use -f'): its control bytes reach the terminal escaped, as card names do.
TEST(FailureLine, EscapesTheDeviceAsTheUserGaveIt) {
    common::FailureContext failure;
    failure.Kind = common::BusKind::kVideo;
    failure.Stage = FailureStage::kOpen;
    failure.Status = ENOENT;
    // In C++ a \x escape swallows each hexadecimal digit after it. Here '[' ends the first one and
    // the end of the literal the second, so the bytes are exactly 0x1B and 0x07.
    failure.Device = "v4l2:/dev/\x1B[31mvideo9\x07";
    const std::string line = common::FailureLine(failure);
    EXPECT_EQ(line.find('\x1B'), std::string::npos) << line;
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for a prefix. The closing ": " in the prefix also shows that nothing stands between the
    // escaped device and the cause.
    EXPECT_EQ(line.rfind("v4l2:/dev/\\x1B[31mvideo9\\x07: ", 0), 0u) << line;
    failure.Device = "i2c:SMBus stub driver (/dev/i2c-0)";  // printable: as it is
    EXPECT_EQ(common::FailureLine(failure).rfind(failure.Device + ": ", 0), 0u);
}

TEST(InjectedFailures, AreNoErrorOfTheSystem) {
    // The second member marks the failure as one asked for with 'cardi2c fail'. The status is
    // EBUSY, 16 on Linux, yet the report must not explain it as a busy device: it ignores the
    // words passed in, and the whole-text comparison would show them if it did not.
    const cardi2c_tool::Outcome injected{EBUSY, true};
    EXPECT_EQ(cardi2c_tool::FailureReport(injected, "sim", "unused"),
              "cardi2c: transfer failed with status 16 (simulated card), as 'cardi2c fail' "
              "asked; 'cardi2c fail 0' clears it\n");
    // The same outcome on another bus: the note "(simulated card)" belongs to "sim" and must be
    // gone here.
    EXPECT_EQ(cardi2c_tool::FailureReport(injected, "/dev/i2c-250", "unused"),
              "cardi2c: transfer failed with status 16, as 'cardi2c fail' asked; 'cardi2c fail "
              "0' clears it\n")
        << "no hint for a failure the user asked for";
}

}  // namespace

namespace {

// The programs that hold a busy video device, where the library found them.
TEST(FailureWords, ABusyVideoDeviceNamesWhoStreamsFromIt) {
    // The detail takes the place of the general "another program is streaming from it" in
    // kStreaming, while the fix after it stays the same. The stage is kTransfer here and kClaim in
    // the table, so both stages are covered for EBUSY on a video device.
    common::FailureContext failure;
    failure.Kind = common::BusKind::kVideo;
    failure.Stage = common::FailureStage::kTransfer;
    failure.Status = EBUSY;
    failure.Device = "v4l2:/dev/video0";
    failure.Detail = "v4l2-ctl (PID 4242) is streaming from /dev/video0";
    // FailureLine puts the status number between cause and fix, which Said() leaves out; the order
    // is device, cause, detail, status, fix.
    EXPECT_EQ(common::FailureLine(failure),
              "v4l2:/dev/video0: the device is busy: v4l2-ctl (PID 4242) is streaming from "
              "/dev/video0 (status 16); stop it, or change the standard there");
}

}  // namespace

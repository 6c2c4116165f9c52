// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/v4l2_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "cardi2c/lib/library.h"
#include "common/shared_rules.h"
#include "support/temp_dir.h"

namespace {

using cardi2c::DeviceCalls;
using cardi2c::V4l2Backend;
using Bytes = std::vector<std::uint8_t>;

// A video driver: it answers the standard ioctls the way its settings say.
struct FakeDriver {
    // What VIDIOC_G_STD reports; VIDIOC_S_STD overwrites it. A test may also assign it directly,
    // which looks to the backend like a change made by another program.
    v4l2_std_id standard = V4L2_STD_PAL_BG;
    int openErrno = 0;
    int setErrno = 0;                // VIDIOC_S_STD refuses with this
    int getErrno = 0;                // VIDIOC_G_STD refuses with this
    // Takes effect only once a request has passed the checks: a refused S_STD still fails with its
    // errno and leaves `standard` as it was.
    v4l2_std_id substitute = 0;      // S_STD quietly takes this instead
    std::vector<std::string> calls;  // "open", "S_STD 0x...", "G_STD", "QUERYCAP", "close"
    std::map<std::string, std::string>
        cards;                      // path -> card name ("output", "metadata": not capture)
    // When false, VIDIOC_QUERYCAP on a path missing from `cards` fails with ENOTTY, as on a node
    // that is no video device. The open itself still succeeds.
    bool everyPathCaptures = true;  // a path not in `cards` is a capture node too
    // The inputs: name and whether it carries standards; the current one.
    std::vector<std::pair<std::string, bool>> inputs = {{"Camera", false}, {"Television", true}};
    // An index into `inputs`, so the fake starts on "Television". A test that shortens `inputs`
    // has to set this too, or no listed input is the current one.
    int currentInput = 1;
    // The path of the latest open. FakeOpen hands out one and the same descriptor, so
    // VIDIOC_QUERYCAP finds the card through this path; the fake therefore models one open node at
    // a time.
    std::string openedPath;
    // What VIDIOC_ENUMSTD lists: the kernel's own list for every standard.
    std::vector<v4l2_std_id> enumerated = {
        V4L2_STD_NTSC,     V4L2_STD_NTSC_M,  V4L2_STD_NTSC_M_JP, V4L2_STD_NTSC_M_KR,
        V4L2_STD_NTSC_443, V4L2_STD_PAL,     V4L2_STD_PAL_BG,    V4L2_STD_PAL_H,
        V4L2_STD_PAL_I,    V4L2_STD_PAL_DK,  V4L2_STD_PAL_M,     V4L2_STD_PAL_N,
        V4L2_STD_PAL_Nc,   V4L2_STD_PAL_60,  V4L2_STD_SECAM,     V4L2_STD_SECAM_B,
        V4L2_STD_SECAM_G,  V4L2_STD_SECAM_H, V4L2_STD_SECAM_DK,  V4L2_STD_SECAM_L,
        V4L2_STD_SECAM_LC};
    // What ENUMSTD lists on an input of its own, in place of `enumerated`.
    std::map<int, std::vector<v4l2_std_id>> enumeratedOn;
    // VIDIOC_QUERYSTD: what the signal is, or the error it fails with; the
    // current input's status (V4L2_IN_ST_*).
    v4l2_std_id detected = V4L2_STD_PAL_BG;
    int queryErrno = 0;
    // Reported by VIDIOC_ENUMINPUT for the current input alone; the status field of another input
    // is left as the caller passed it.
    std::uint32_t inputStatus = 0;
    int selectErrno = 0;  // VIDIOC_S_INPUT refuses with this
    std::string busInfo = "platform:fake-000";
    std::map<std::string, std::string> busInfos;  // path -> bus info, in its place
};

// The fake calls below have no parameter for a context, so they reach their settings through this
// pointer. It is null outside the life of a Video fixture, and calling them then would dereference
// null.
FakeDriver* driver = nullptr;

// Gives a standard the form it has in the call log, so expected entries can be built from the same
// constants: V4L2_STD_PAL_BG, three bits, becomes "0x7". Sixteen digits, the prefix and the
// terminator fit well within the 32 characters.
std::string Hex(v4l2_std_id id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

// The path is logged before the error is looked at, so a refused open shows in `calls` too. The
// descriptor's value has no meaning: FakeIoctl and FakeClose ignore it.
int FakeOpen(const char* path, int) {
    driver->calls.push_back(std::string("open ") + path);
    driver->openedPath = path;
    if (driver->openErrno != 0) {
        errno = driver->openErrno;
        return -1;
    }
    return 7;
}

// Keeps the convention of ioctl: 0 on success, -1 with errno set on failure. Requests that are
// logged are logged before they can fail, so refused attempts can be checked as well.
// VIDIOC_G_INPUT and VIDIOC_ENUMINPUT leave no entry, so tests that compare whole logs don't
// depend on them.
int FakeIoctl(int, unsigned long request, void* argument) {
    if (request == VIDIOC_S_STD) {
        const v4l2_std_id wanted = *static_cast<v4l2_std_id*>(argument);
        // The log holds the mask as asked for, before it is narrowed to what the device has or
        // swapped for `substitute`.
        driver->calls.push_back("S_STD " + Hex(wanted));
        if (driver->setErrno != 0) {
            errno = driver->setErrno;
            return -1;
        }
        // As the kernel does before the driver sees it: the part of the
        // standard that the device has, and EINVAL for one it has none of.
        v4l2_std_id norms = 0;
        // Always the general list: a list in `enumeratedOn` changes what is enumerated, not what
        // can be set.
        for (const v4l2_std_id id : driver->enumerated) {
            norms |= id;
        }
        // With a list of PAL-D/K, SECAM-B and SECAM-G, a request for SECAM-D/K leaves 0 and is
        // refused, while one for SECAM-B and SECAM-G passes whole. An empty list lets the request
        // through unnarrowed.
        const v4l2_std_id norm = norms != 0 ? wanted & norms : wanted;
        if (norm == 0) {
            errno = EINVAL;
            return -1;
        }
        // Success is returned even when something else was taken, so a caller can find out only by
        // asking with VIDIOC_G_STD afterwards.
        driver->standard = driver->substitute != 0 ? driver->substitute : norm;
        return 0;
    }
    if (request == VIDIOC_G_STD) {
        driver->calls.push_back("G_STD");
        if (driver->getErrno != 0) {
            errno = driver->getErrno;
            return -1;
        }
        *static_cast<v4l2_std_id*>(argument) = driver->standard;
        return 0;
    }
    if (request == VIDIOC_QUERYCAP) {
        driver->calls.push_back("QUERYCAP");
        const auto card = driver->cards.find(driver->openedPath);
        if (card == driver->cards.end() && !driver->everyPathCaptures) {
            errno = ENOTTY;
            return -1;
        }
        const std::string name = card != driver->cards.end() ? card->second : "fake";
        auto* capability = static_cast<v4l2_capability*>(argument);
        // Copies no terminator, so a shorter name ends properly only if the caller zeroed the
        // structure first. The limit keeps a long name from running over the field.
        std::memcpy(capability->card, name.c_str(), std::min(name.size(), sizeof capability->card));
        const auto bus = driver->busInfos.find(driver->openedPath);
        const std::string busInfo = bus != driver->busInfos.end() ? bus->second : driver->busInfo;
        std::memcpy(capability->bus_info, busInfo.c_str(),
                    std::min(busInfo.size(), sizeof capability->bus_info));
        // These are the capabilities of the whole device, the same for each node, capture
        // included. V4L2_CAP_DEVICE_CAPS says that `device_caps` describes the opened node, so
        // code that looked here alone would take an output node for a capture node.
        capability->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_OUTPUT |
                                   V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
        // The card's name doubles as the setting for the node's kind: "metadata" and "output" are
        // special, and another name makes it a video capture node.
        capability->device_caps = name == "metadata" ? V4L2_CAP_META_CAPTURE
                                  : name == "output" ? V4L2_CAP_VIDEO_OUTPUT
                                                     : V4L2_CAP_VIDEO_CAPTURE;
        return 0;
    }
    if (request == VIDIOC_ENUMSTD) {
        auto* standard = static_cast<v4l2_standard*>(argument);
        // An enumeration asks for index 0, 1, 2 and so on. Logging the first step alone makes one
        // pass over the list one entry, whatever the list's length.
        if (standard->index == 0) {
            driver->calls.push_back("ENUMSTD");
        }
        // A list of the current input's own takes the place of the general one and is not merged
        // with it.
        const auto own = driver->enumeratedOn.find(driver->currentInput);
        const std::vector<v4l2_std_id>& list =
            own != driver->enumeratedOn.end() ? own->second : driver->enumerated;
        // EINVAL past the last index is how a V4L2 enumeration ends, not a fault. An empty list
        // ends at index 0.
        if (standard->index >= list.size()) {
            errno = EINVAL;
            return -1;
        }
        standard->id = list[standard->index];
        return 0;
    }
    if (request == VIDIOC_G_INPUT) {
        *static_cast<int*>(argument) = driver->currentInput;
        return 0;
    }
    if (request == VIDIOC_S_INPUT) {
        const int input = *static_cast<int*>(argument);
        driver->calls.push_back("S_INPUT " + std::to_string(input));
        // The configured error wins over the range check, so a test can have a valid number
        // refused, for example with EBUSY. Either way the current input stays as it was.
        if (driver->selectErrno != 0 || input < 0 ||
            static_cast<std::size_t>(input) >= driver->inputs.size()) {
            errno = driver->selectErrno != 0 ? driver->selectErrno : EINVAL;
            return -1;
        }
        driver->currentInput = input;
        return 0;
    }
    if (request == VIDIOC_QUERYSTD) {
        driver->calls.push_back("QUERYSTD");
        if (driver->queryErrno != 0) {
            errno = driver->queryErrno;
            return -1;
        }
        *static_cast<v4l2_std_id*>(argument) = driver->detected;
        return 0;
    }
    // Describes an input by its index without selecting it, which is how the standards of an input
    // that is not current can be known. EINVAL again marks the end.
    if (request == VIDIOC_ENUMINPUT) {
        auto* input = static_cast<v4l2_input*>(argument);
        if (input->index >= driver->inputs.size()) {
            errno = EINVAL;
            return -1;
        }
        const auto& [name, standards] = driver->inputs[input->index];
        std::memcpy(input->name, name.c_str(), std::min(name.size(), sizeof input->name));
        // An input that carries standards offers all of them unless it has a list of its own; then
        // the mask is the union of that list. One without standards reports 0, even if
        // `enumeratedOn` names it.
        input->std = standards ? V4L2_STD_ALL : 0;
        const auto own = driver->enumeratedOn.find(static_cast<int>(input->index));
        if (standards && own != driver->enumeratedOn.end()) {
            input->std = 0;
            for (const v4l2_std_id id : own->second) {
                input->std |= id;
            }
        }
        if (static_cast<int>(input->index) == driver->currentInput) {
            input->status = driver->inputStatus;
        }
        return 0;
    }
    // ENOTTY is what the kernel answers for a request the device doesn't know, so a request the
    // fake lacks looks like an unsupported one.
    errno = ENOTTY;
    return -1;
}

// Logged so that a test can count closes against opens.
int FakeClose(int) {
    driver->calls.push_back("close");
    return 0;
}

// Runs a V4l2Backend against the fake driver instead of a device. The register copy in `state`
// belongs to the fixture and not to a backend, so it outlives the backend that Write or Read makes
// for a single transfer, and what one leaves there the next one sees.
class Video : public ::testing::Test {
  protected:
    Video() {
        driver = &fake;
        std::memset(&state, 0, sizeof state);
        // 0x03 is the code for PAL, matching the fake's PAL-B/G at the start. A refused write must
        // leave this value, so the tests can tell an untouched copy from a changed one.
        state.VideoRegisters[0x01] = 0x03;
    }
    ~Video() override { driver = nullptr; }

    // Sends one write and returns its status. The first byte is the register number and the rest
    // go to that register and the ones after it: {0x00, 0x11, 0x06} puts 0x11 in register 0x00 and
    // 0x06 in 0x01. The request gives the bytes to write, then the bytes to read, here none, so
    // its read pointer is null.
    std::uint16_t Write(Bytes bytes, std::uint16_t port = 0x88) {
        V4l2Backend backend("/dev/video0", calls, cardi2c::FixedState(state));
        return backend.Transfer(
            {0, port, 0, static_cast<std::uint16_t>(bytes.size()), 0, bytes.data(), nullptr});
    }
    // Writes the register number and reads one byte back within the same transfer, hence a count
    // of 1 on both sides.
    std::uint16_t Read(std::uint8_t reg, std::uint8_t& value) {
        V4l2Backend backend("/dev/video0", calls, cardi2c::FixedState(state));
        return backend.Transfer({0, 0x88, 0, 1, 1, &reg, &value});
    }
    // The ioctls of the transfers only, without open, the look at what the
    // device is, and close.
    std::vector<std::string> Ioctls() const {
        std::vector<std::string> ioctls;
        for (const std::string& call : fake.calls) {
            if (!call.starts_with("open") && call != "close" && call != "QUERYCAP") {
                ioctls.push_back(call);
            }
        }
        return ioctls;
    }

    FakeDriver fake;
    DeviceCalls calls{FakeOpen, FakeIoctl, FakeClose};
    cardi2c::LibraryState state{};
};

// Checks the status, the ioctls and the register copy together. The rule behind the rows: a failed
// switch leaves the copy of register 0x01 at its old value, while a successful one stores the byte
// as written, upper bits included.
TEST_F(Video, WritesOfTheFormatRegisterSetTheStandard) {
    // The fake starts on PAL-B/G: SECAM is SECAM-B/G, PAL keeps what it has.
    // The device's list is asked for only when it refuses the counterpart.
    const std::string setSecam = "S_STD " + Hex(V4L2_STD_SECAM_B | V4L2_STD_SECAM_G);
    // The first G_STD finds the standard in force, on which the counterpart depends; the second
    // finds what the driver really took, since S_STD may succeed with another one.
    const std::vector<std::string> toSecam = {"G_STD", setSecam, "G_STD"};
    const std::vector<std::string> refusedSet = {"G_STD", setSecam};
    // EINVAL leads to a look at the device's list and a second try; EBUSY does not. The fake's
    // list has both SECAM-B and SECAM-G, so the second request equals the first, and `setErrno`
    // refuses it again.
    const std::vector<std::string> refusedTwice = {"G_STD", setSecam, "ENUMSTD", setSecam};
    const struct {
        const char* what;
        Bytes bytes;
        v4l2_std_id substitute;
        int setErrno, getErrno;
        std::uint16_t status;
        std::vector<std::string> ioctls;
        std::uint8_t copy;  // register 0x01 of the copy afterwards
    } cases[] = {
        {"SECAM", {0x01, 0x06}, 0, 0, 0, 0, toSecam, 0x06},
        {"PAL, top bits kept", {0x01, 0xA3}, 0, 0, 0, 0, {"G_STD"}, 0xA3},
        {"another code", {0x01, 0x05}, 0, 0, 0, CARDI2C_STATUS_NO_SUCH_STANDARD, {}, 0x03},
        {"another SECAM taken", {0x01, 0x06}, V4L2_STD_SECAM_L, 0, 0, 0, toSecam, 0x06},
        {"another family taken",
         {0x01, 0x06},
         V4L2_STD_NTSC_M,
         0,
         0,
         CARDI2C_STATUS_STANDARD_NOT_TAKEN,
         toSecam,
         0x03},
        {"busy", {0x01, 0x06}, 0, EBUSY, 0, EBUSY, refusedSet, 0x03},
        {"no such standard", {0x01, 0x06}, 0, EINVAL, 0, EINVAL, refusedTwice, 0x03},
        {"no standard", {0x01, 0x06}, 0, ENODATA, ENODATA, ENODATA, {"G_STD"}, 0x03},
        {"no standard support", {0x01, 0x03}, 0, ENOTTY, ENOTTY, ENOTTY, {"G_STD"}, 0x03},
        {"other registers", {0x19, 0xA0, 0x55}, 0, 0, 0, 0, {}, 0x03},
        {"a burst through 0x01", {0x00, 0x11, 0x06}, 0, 0, 0, 0, toSecam, 0x06},
    };
    for (const auto& c : cases) {
        // Assigns into the same object, so `driver` stays valid while the settings and the log
        // start afresh. Without it the ioctls of earlier rows would be counted in the next.
        fake = FakeDriver{};
        fake.substitute = c.substitute;
        fake.setErrno = c.setErrno;
        fake.getErrno = c.getErrno;
        state.VideoRegisters[0x01] = 0x03;
        EXPECT_EQ(Write(c.bytes), c.status) << c.what;
        EXPECT_EQ(Ioctls(), c.ioctls) << c.what;
        EXPECT_EQ(state.VideoRegisters[0x01], c.copy) << c.what;
    }
    // The burst is the one row that writes register 0x00: 0x11 landed there before 0x06 went on to
    // 0x01.
    EXPECT_EQ(state.VideoRegisters[0x00], 0x11);
}

// What a click does, as a viewer of each system expects it: the sound
// system and the line count kept, and the way back where it came from.
TEST_F(Video, SwitchesKeepWhatTheTransmitterSends) {
    const struct {
        const char* what;
        v4l2_std_id start;
        // Values for register 0x01: 6 asks for SECAM and 3 for PAL.
        std::vector<std::uint8_t> codes;      // written one after another
        std::vector<v4l2_std_id> standards;   // the device's after each
        std::vector<std::uint16_t> statuses;  // each write's
        const char* note;                     // a part of the last write's note
    } cases[] = {
        {"D/K",
         V4L2_STD_PAL_DK,
         {6, 3, 6},
         {V4L2_STD_SECAM_DK, V4L2_STD_PAL_DK, V4L2_STD_SECAM_DK},
         {0, 0, 0},
         ""},
        {"B/G",
         V4L2_STD_PAL_BG,
         {6, 3},
         {V4L2_STD_SECAM_B | V4L2_STD_SECAM_G, V4L2_STD_PAL_BG},
         {0, 0},
         ""},
        {"SECAM-L stays", V4L2_STD_SECAM_L, {6}, {V4L2_STD_SECAM_L}, {0}, ""},
        {"I, and back",
         V4L2_STD_PAL_I,
         {6, 3},
         {V4L2_STD_SECAM_L, V4L2_STD_PAL_I},
         {0, 0},
         "back to PAL-I"},
        {"L, and back",
         V4L2_STD_SECAM_L,
         {3, 6},
         {V4L2_STD_PAL_BG, V4L2_STD_SECAM_L},
         {0, 0},
         "back to SECAM-L"},
        {"every PAL, and back",
         V4L2_STD_PAL,
         {6, 3},
         {V4L2_STD_SECAM & ~(V4L2_STD_SECAM_L | V4L2_STD_SECAM_LC), V4L2_STD_PAL},
         {0, 0},
         "back to PAL"},
        {"PAL-M",
         V4L2_STD_PAL_M,
         {6, 3},
         {V4L2_STD_PAL_M, V4L2_STD_PAL_M},
         {CARDI2C_STATUS_NO_COUNTERPART, 0},
         ""},
        {"NTSC to PAL-M", V4L2_STD_NTSC_M, {3}, {V4L2_STD_PAL_M}, {0}, ""},
    };
    for (const auto& c : cases) {
        fake = FakeDriver{};
        // The state also holds which standard the last switch came from. Left in place, it could
        // send a row's PAL write back to the start of an earlier row instead of its own.
        std::memset(&state, 0, sizeof state);
        fake.standard = c.start;
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            // Each write from a program of its own: the memory is the shared state's.
            V4l2Backend program("/dev/video0", calls, cardi2c::FixedState(state));
            const Bytes bytes = {0x01, c.codes[i]};
            EXPECT_EQ(program.Transfer({0, 0x88, 0, 2, 0, bytes.data(), nullptr}), c.statuses[i])
                << c.what << ", write " << i;
            // Compared as text so that a failure prints both masks in hexadecimal.
            EXPECT_EQ(Hex(fake.standard), Hex(c.standards[i])) << c.what << ", write " << i;
            if (i + 1 == c.codes.size()) {
                EXPECT_NE(program.StandardNote().find(c.note), std::string::npos)
                    << c.what << ": " << program.StandardNote();
                // An empty string is found in any note, so the search above proves nothing for
                // these rows; an empty `note` means that the backend must have said nothing.
                if (*c.note == '\0') {
                    EXPECT_EQ(program.StandardNote(), "") << c.what;
                }
            }
        }
    }
}

// One backend is kept throughout, because the note tells about the last transfer of that same
// object. The steps depend on each other: the PAL write goes back to the standard that the SECAM
// write before it left.
TEST_F(Video, WhatWasChosenAndTakenIsSaid) {
    fake.standard = V4L2_STD_PAL_M;
    V4l2Backend backend("/dev/video0", calls, cardi2c::FixedState(state));
    const Bytes secam = {0x01, 0x06}, pal = {0x01, 0x03};
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, secam.data(), nullptr}),
              CARDI2C_STATUS_NO_COUNTERPART);
    EXPECT_EQ(backend.StandardNote(), "no SECAM standard has PAL-M's 525 lines: it stays PAL-M");
    EXPECT_EQ(state.VideoRegisters[0x01], 0x03);  // the copy as before

    // Set behind the backend's back, so the next switch starts from PAL-D/K rather than PAL-M.
    fake.standard = V4L2_STD_PAL_DK;
    // SECAM-B is still of the family asked for, so the write succeeds and only the note tells of
    // the difference. NTSC-M below is of another family and makes the write fail.
    fake.substitute = V4L2_STD_SECAM_B;
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, secam.data(), nullptr}), 0);
    EXPECT_EQ(backend.StandardNote(), "the driver took SECAM-B, not SECAM-D/K as asked");
    fake.substitute = V4L2_STD_NTSC_M;
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, pal.data(), nullptr}),
              CARDI2C_STATUS_STANDARD_NOT_TAKEN);
    EXPECT_EQ(backend.StandardNote(),
              "back to PAL-D/K, which the switch to SECAM-B came from; the driver took NTSC-M, "
              "not PAL-D/K as asked");
    // A plain switch says nothing, and clears what the last one said.
    fake.substitute = 0;
    // The driver was left on NTSC-M by the refused switch, so a plain starting point has to be
    // restored along with the cleared substitute.
    fake.standard = V4L2_STD_PAL_DK;
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, secam.data(), nullptr}), 0);
    EXPECT_EQ(backend.StandardNote(), "");
}

// A device without the counterpart refuses it; only then is its list asked
// for, and what it has of the family is set.
TEST_F(Video, ADeviceWithoutTheCounterpartGetsWhatItHasOfTheFamily) {
    // No member of SECAM-D/K is listed, so the fake's own check refuses the first request with
    // EINVAL. The list then yields SECAM-B and SECAM-G, which go out in one request as a combined
    // mask.
    fake.enumerated = {V4L2_STD_PAL_DK, V4L2_STD_SECAM_B, V4L2_STD_SECAM_G};
    fake.standard = V4L2_STD_PAL_DK;
    const Bytes secam = {0x01, 0x06};
    EXPECT_EQ(Write(secam), 0);
    const v4l2_std_id members = V4L2_STD_SECAM_B | V4L2_STD_SECAM_G;
    EXPECT_EQ(Ioctls(), (std::vector<std::string>{"G_STD", "S_STD " + Hex(V4L2_STD_SECAM_DK),
                                                  "ENUMSTD", "S_STD " + Hex(members), "G_STD"}));
    EXPECT_EQ(Hex(fake.standard), Hex(members));
    EXPECT_EQ(state.VideoRegisters[0x01], 0x06);
}

TEST_F(Video, TheStandardIsNamedAsItsViewersKnowIt) {
    V4l2Backend backend("/dev/video0", calls, cardi2c::FixedState(state));
    std::string name;
    // Starts at a value other than 0, so the checks below prove that the call writes the status
    // itself.
    std::uint16_t status = 1;
    for (const auto& [standard, expected] :
         std::vector<std::pair<v4l2_std_id, std::string>>{{V4L2_STD_PAL_DK, "PAL-D/K"},
                                                          {V4L2_STD_SECAM_DK, "SECAM-D/K"},
                                                          {V4L2_STD_PAL, "PAL"},
                                                          {V4L2_STD_NTSC_443, "NTSC-443"}}) {
        fake.standard = standard;
        EXPECT_TRUE(backend.NameStandard(name, status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(name, expected);
    }
    fake.getErrno = ENODATA;
    // The return value stays true when the driver gives an error: the question was answered, and
    // the answer is the error in `status`. The name from the round before must be cleared.
    EXPECT_TRUE(backend.NameStandard(name, status));
    EXPECT_EQ(status, ENODATA);
    EXPECT_EQ(name, "");
    for (const std::string& call : fake.calls) {
        EXPECT_FALSE(call.starts_with("S_STD")) << "naming changed the standard";
    }
}

// The low three bits come from the device and the upper bits from the copy. With PAL-B/G on the
// device and 0xA6 in the copy, 0xA6 keeps 0xA0 and gains 3, so 0xA3 is read. A mask with both PAL
// and SECAM is neither, and gives code 0.
TEST_F(Video, ReadsOfTheFormatRegisterTakeTheDevicesStandard) {
    const struct {
        v4l2_std_id standard;
        std::uint8_t copy, read;
    } cases[] = {
        {V4L2_STD_PAL_BG, 0xA6, 0xA3},
        {V4L2_STD_PAL, 0x05, 0x03},
        {V4L2_STD_SECAM_L, 0x83, 0x86},
        // PAL of 525 lines, and of 4.5 MHz sound: PAL all the same.
        {V4L2_STD_PAL_M, 0x00, 0x03},
        {V4L2_STD_PAL_N, 0x00, 0x03},
        {V4L2_STD_PAL_Nc, 0x06, 0x03},
        {V4L2_STD_PAL_60, 0x00, 0x03},
        {V4L2_STD_SECAM, 0x00, 0x06},
        // Any other standard reads as 0, whatever was written before.
        {V4L2_STD_NTSC_M, 0x85, 0x80},
        {V4L2_STD_PAL | V4L2_STD_SECAM, 0x05, 0x00},
        {0, 0x03, 0x00},  // a driver that names no standard at all
    };
    for (const auto& c : cases) {
        fake.standard = c.standard;
        state.VideoRegisters[0x01] = c.copy;
        std::uint8_t value = 0;
        EXPECT_EQ(Read(0x01, value), 0) << Hex(c.standard);
        EXPECT_EQ(value, c.read) << Hex(c.standard);
    }
    fake.getErrno = ENODATA;
    std::uint8_t value = 0;
    EXPECT_EQ(Read(0x01, value), ENODATA);
    // Another register is answered from the copy alone, so the read succeeds even while G_STD is
    // failing.
    state.VideoRegisters[0x19] = 0x72;
    // The reads above filled the log; it must be empty for the check that this read makes no
    // ioctl.
    fake.calls.clear();
    EXPECT_EQ(Read(0x19, value), 0);
    EXPECT_EQ(value, 0x72);
    EXPECT_TRUE(Ioctls().empty());
}

TEST_F(Video, OtherAddressesAndAMissingOrForbiddenDeviceFail) {
    // The address is judged before the device is opened, so not even an open is logged.
    EXPECT_EQ(Write({0x01, 0x06}, 0x8A), CARDI2C_STATUS_NO_DEVICE);
    EXPECT_TRUE(fake.calls.empty());
    for (int error : {ENOENT, EACCES}) {
        fake = FakeDriver{};
        fake.openErrno = error;
        EXPECT_EQ(Write({0x01, 0x06}), error);
        // After a failed open there is no descriptor, so neither an ioctl nor a close may follow.
        EXPECT_EQ(fake.calls, std::vector<std::string>{"open /dev/video0"});
    }
}

// Adds what a whole Library needs: a name for the shared memory and a directory. The shared
// objects are removed in the destructor, after the libraries local to the test body are gone and
// while `name` still exists.
class VideoLibrary : public Video {
  protected:
    ~VideoLibrary() override { testing_support::RemoveSharedObjects(name); }
    std::string name = testing_support::UniqueShmName();
    testing_support::TempDir windir;
};

TEST_F(VideoLibrary, RulesApplyBeforeTheStandardIsSetAndEveryProgramSeesOneCopy) {
    cardi2c::Library first(name, "v4l2:/dev/video3", windir.Path(), "test", calls);
    // Has the same shared name as `first` and so the same block, standing in for a second program.
    cardi2c::Library second(name, "v4l2:/dev/video3", windir.Path(), "test", calls);
    common::SharedRuleTable table(*first.Block());
    const int rule = table.AddSharedRule(base::Ascii("NORMFLIP"), 0x88, {0x01, 0x0B, 0x19}, 0, 0);
    // Keeps the bits in 0xF8 and puts in 0x06: the 0xA3 written below becomes (0xA3 & 0xF8) | 0x06
    // = 0xA6, SECAM in place of PAL.
    table.AddSharedEntry(rule, 0x01, 0x01, 0xF8, 0x06);

    const std::uint8_t pal[2] = {0x01, 0xA3};
    EXPECT_EQ(first.Access({0, 0x88, 0, 2, 0, pal, nullptr}), 0);
    EXPECT_EQ(fake.openedPath, "/dev/video3");
    // The program wrote PAL, yet the device is switched to SECAM: the rule changed the byte before
    // the backend chose a standard from it.
    EXPECT_EQ(Ioctls(),
              (std::vector<std::string>{
                  "G_STD", "S_STD " + Hex(V4L2_STD_SECAM_B | V4L2_STD_SECAM_G), "G_STD"}));

    std::uint8_t reg = 0x01, value = 0;
    // This library has written nothing itself, so the upper bits it reads can only come from the
    // shared copy.
    EXPECT_EQ(second.Access({0, 0x88, 0, 1, 1, &reg, &value}), 0);
    EXPECT_EQ(value, 0xA6);         // the shared copy's top bits, the device's SECAM
    fake.standard = V4L2_STD_NTSC;  // another program set NTSC: no standard of ours
    EXPECT_EQ(second.Access({0, 0x88, 0, 1, 1, &reg, &value}), 0);
    // 0xA6 keeps its upper bits, 0xA0, and the code is 0 because NTSC is neither PAL nor SECAM.
    EXPECT_EQ(value, 0xA0);
}

TEST_F(Video, TheListShowsCaptureNodesWithTheirStandards) {
    // /dev/video9 is left out on purpose: with `everyPathCaptures` off it opens but fails
    // VIDIOC_QUERYCAP.
    fake.cards = {{"/dev/video0", "BT878 video (Hauppauge)"},
                  {"/dev/video1", "metadata"},
                  {"/dev/video2", "USB2.0 Grabber"}};
    fake.standard = V4L2_STD_SECAM_K;
    fake.everyPathCaptures = false;
    fake.detected = V4L2_STD_SECAM_DK;
    const std::string inputs =
        "\tinputs: 0 \"Camera\" without, 1 \"Television\" with standards (current)\n"
        "\tinput 0 \"Camera\": no standards\n"
        "\tinput 1 \"Television\" (current): PAL, NTSC, SECAM; the signal: SECAM-D/K";
    // The metadata node and the one that is no video device are dropped without a line. They were
    // opened to find that out, which is why four closes are expected below for two nodes listed.
    const std::string list = cardi2c::ListVideoNodes(
        {"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video9"}, calls);
    EXPECT_EQ(list, "/dev/video0\tBT878 video (Hauppauge) (platform:fake-000)\tSECAM-K" + inputs +
                        "\n" + "/dev/video2\tUSB2.0 Grabber (platform:fake-000)\tSECAM-K" + inputs +
                        "\n");
    for (const std::string& call : fake.calls) {
        EXPECT_FALSE(call.starts_with("S_STD")) << "the list changed a standard";
    }
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "close"), 4);

    // Failing to tell the standard does not drop the node: words take the standard's place. A
    // failing VIDIOC_QUERYSTD just leaves the signal out, so the expected text is cut off before
    // "; the signal".
    fake.getErrno = ENODATA;
    fake.queryErrno = ENODATA;
    EXPECT_EQ(
        cardi2c::ListVideoNodes({"/dev/video0"}, calls),
        "/dev/video0\tBT878 video (Hauppauge) (platform:fake-000)\tno standard on this input" +
            inputs.substr(0, inputs.find("; the signal")) + "\n");
    // A node that can't be opened for lack of permission keeps its line, with the remedy in it,
    // whereas one that opens and doesn't capture is left out.
    fake.openErrno = EACCES;
    EXPECT_EQ(cardi2c::ListVideoNodes({"/dev/video0"}, calls),
              "/dev/video0\t(permission denied; add your user to the video group (sudo usermod -aG "
              "video $USER) and log in again)\n");
}

TEST_F(Video, TwoCardsOfOneMakeAreToldApartByTheirBus) {
    fake.cards = {{"/dev/video0", "vivid"}, {"/dev/video2", "vivid"}};
    fake.busInfos = {{"/dev/video0", "platform:vivid-000"}, {"/dev/video2", "platform:vivid-001"}};
    fake.inputs = {{"TV 0", true}};
    // The list now has a single input, so the default of 1 would point past it and no input would
    // be marked as current.
    fake.currentInput = 0;
    fake.standard = V4L2_STD_PAL_M;
    fake.detected = V4L2_STD_PAL_M;
    EXPECT_EQ(cardi2c::ListVideoNodes({"/dev/video0", "/dev/video2"}, calls),
              "/dev/video0\tvivid (platform:vivid-000)\tPAL-M\tinputs: 0 \"TV 0\" with standards "
              "(current)\n"
              "\tinput 0 \"TV 0\" (current): PAL, NTSC, SECAM; the signal: PAL-M\n"
              "/dev/video2\tvivid (platform:vivid-001)\tPAL-M\tinputs: 0 \"TV 0\" with standards "
              "(current)\n"
              "\tinput 0 \"TV 0\" (current): PAL, NTSC, SECAM; the signal: PAL-M\n");
}

// A USB device names itself: a tab, a line break or a terminal's escape in
// its name neither splits the listing's line nor reaches the terminal.
TEST_F(Video, ACardsNameIsListedEscaped) {
    // The name holds a line break followed by what looks like another node's line. At 26
    // characters it fits the 32-byte card field, so no part of it is cut off.
    fake.cards = {{"/dev/video0", "Cam\n/dev/video7\tPAL\x1b[2J\"x\""}};
    const std::string list = cardi2c::ListVideoNodes({"/dev/video0"}, calls);
    // "/dev/video0" takes positions 0 to 10 and its tab position 11, so the search from 12 finds
    // the tab that ends the card's field. A raw tab in the name would end it too early and fail
    // the comparison.
    EXPECT_EQ(list.substr(0, list.find('\t', 12) + 1),
              "/dev/video0\tCam\\x0A/dev/video7\\x09PAL\\x1B[2J\\x22x\\x22 (platform:fake-000)\t");
    // The node's line and one for each of its two inputs.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3) << list;
}

TEST_F(Video, ANodeThatDoesNotCaptureIsRefused) {
    for (const char* kind : {"output", "metadata"}) {
        fake = FakeDriver{};
        fake.cards = {{"/dev/video0", kind}};
        EXPECT_EQ(Write({0x01, 0x06}), CARDI2C_STATUS_NOT_CAPTURE) << kind;
        EXPECT_TRUE(Ioctls().empty()) << kind;  // its standard is left alone
    }
    fake = FakeDriver{};
    // Here VIDIOC_QUERYCAP itself fails, and its errno is passed on; CARDI2C_STATUS_NOT_CAPTURE is
    // for a node that answers but doesn't capture.
    fake.everyPathCaptures = false;  // not a video device at all
    EXPECT_EQ(Write({0x01, 0x06}), ENOTTY);
}

TEST_F(Video, TheInputsSayWhichCarryStandards) {
    EXPECT_EQ(cardi2c::DescribeInputs("/dev/video0", calls),
              "inputs: 0 \"Camera\" without, 1 \"Television\" with standards (current)");
    fake.inputs.clear();
    // A device without inputs is told apart from one that can't be opened: the first gives words,
    // the second an empty string.
    EXPECT_EQ(cardi2c::DescribeInputs("/dev/video0", calls), "inputs: none listed");
    fake.openErrno = ENOENT;
    EXPECT_EQ(cardi2c::DescribeInputs("/dev/video0", calls), "");
}

// The inputs' own lists: ENUMSTD on the current one, ENUMINPUT's mask on
// the others; the signal on the current one only, and only where it has
// standards.
TEST_F(Video, EachInputListsTheStandardsItOffers) {
    fake.inputs = {{"Camera", false}, {"Television", true}, {"S-Video", true}};
    fake.enumeratedOn = {{1, {V4L2_STD_PAL_DK, V4L2_STD_SECAM_DK}},
                         {2, {V4L2_STD_PAL_BG, V4L2_STD_NTSC_M}}};
    fake.currentInput = 1;
    // A driver that knows just the line count reports the whole 625-line mask. The listing shows
    // it as a line count, although input 1 itself offers no more than PAL-D/K and SECAM-D/K.
    fake.detected = V4L2_STD_625_50;
    const std::string list = cardi2c::ListVideoNodes({"/dev/video0"}, calls);
    EXPECT_NE(list.find("\tinput 0 \"Camera\": no standards\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\tinput 1 \"Television\" (current): PAL-D/K, SECAM-D/K; the signal: "
                        "625 lines, 50 Hz (PAL or SECAM)\n"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("\tinput 2 \"S-Video\": PAL-B/G, NTSC-M\n"), std::string::npos) << list;
    // The driver would still report a signal, but the current input now carries no standards, so
    // none may be shown for any input.
    fake.currentInput = 0;
    fake.calls.clear();
    const std::string camera = cardi2c::ListVideoNodes({"/dev/video0"}, calls);
    EXPECT_EQ(camera.find("the signal"), std::string::npos) << camera;
    EXPECT_NE(camera.find("\tinput 0 \"Camera\" (current): no standards\n"), std::string::npos)
        << camera;
}

// The order in which the answers count: an error from VIDIOC_QUERYSTD means that nothing can be
// told, detected standards are given as they are, and for an empty mask the input's status decides
// between no signal and no lock. An empty mask with no status bits counts as no signal.
TEST_F(Video, TheSignalIsWhatTheDriverDetects) {
    using Kind = cardi2c::DetectedSignal::Kind;
    const struct {
        const char* what;
        v4l2_std_id detected;
        int queryErrno;
        std::uint32_t status;
        Kind kind;
        const char* words;
    } cases[] = {
        {"one standard", V4L2_STD_SECAM_DK, 0, 0, Kind::kStandards, "SECAM-D/K"},
        {"a line count", V4L2_STD_625_50, 0, 0, Kind::kStandards,
         "625 lines, 50 Hz (PAL or SECAM)"},
        {"no signal", 0, 0, V4L2_IN_ST_NO_SIGNAL, Kind::kNone, "no signal"},
        {"nothing said", 0, 0, 0, Kind::kNone, "no signal"},
        {"no lock", 0, 0, V4L2_IN_ST_NO_H_LOCK, Kind::kNoLock, "no lock on the signal"},
        {"no signal wins", 0, 0, V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_H_LOCK, Kind::kNone,
         "no signal"},
        {"cannot tell", 0, ENOTTY, 0, Kind::kUntold, ""},
        {"no standards here", 0, ENODATA, 0, Kind::kUntold, ""},
    };
    for (const auto& c : cases) {
        fake = FakeDriver{};
        fake.detected = c.detected;
        fake.queryErrno = c.queryErrno;
        fake.inputStatus = c.status;
        const cardi2c::DetectedSignal signal = cardi2c::DetectSignalAt("/dev/video0", calls);
        EXPECT_EQ(signal.What, c.kind) << c.what;
        EXPECT_EQ(cardi2c::SignalWords(signal), c.words) << c.what;
        // A mask is handed out with kStandards alone; for the other kinds it must be 0, so a
        // caller can't take it for a finding.
        EXPECT_EQ(signal.Standards, c.kind == Kind::kStandards ? c.detected : 0) << c.what;
        EXPECT_EQ(signal.Status, static_cast<std::uint16_t>(c.queryErrno)) << c.what;
        // The prefix covers both S_STD and S_INPUT, the two requests in the fake that change the
        // device.
        EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
                                [](const std::string& call) { return call.starts_with("S_"); }),
                  0)
            << c.what << ": the question changed the device";
    }
    // A failed open is also kUntold, with the errno in Status, so the caller can still say why
    // nothing is known.
    fake = FakeDriver{};
    fake.openErrno = EACCES;
    const cardi2c::DetectedSignal closed = cardi2c::DetectSignalAt("/dev/video0", calls);
    EXPECT_EQ(closed.What, Kind::kUntold);
    EXPECT_EQ(closed.Status, EACCES);
}

TEST_F(Video, AnInputIsSelectedByItsNumber) {
    EXPECT_EQ(cardi2c::SelectInput("/dev/video0", 0, calls), 0);
    EXPECT_EQ(fake.currentInput, 0);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "S_INPUT 0"), 1);
    // The fake has inputs 0 and 1, so the driver refuses 5 with EINVAL. Here and in the refusals
    // below, the input selected earlier stays current.
    EXPECT_EQ(cardi2c::SelectInput("/dev/video0", 5, calls), EINVAL);
    EXPECT_EQ(fake.currentInput, 0);
    fake.selectErrno = EBUSY;
    EXPECT_EQ(cardi2c::SelectInput("/dev/video0", 1, calls), EBUSY);
    EXPECT_EQ(fake.currentInput, 0);
    fake.openErrno = ENOENT;
    EXPECT_EQ(cardi2c::SelectInput("/dev/video0", 1, calls), ENOENT);
    std::uint16_t status = 0;
    // An empty result alone could also mean a device without inputs; `status` tells the two apart.
    EXPECT_TRUE(cardi2c::InputsAt("/dev/video0", calls, status).empty());
    EXPECT_EQ(status, ENOENT);
    // Clears the errors set above and brings back "Television" as the current input, which the
    // checks below rely on.
    fake = FakeDriver{};
    const std::vector<cardi2c::VideoInput> inputs = cardi2c::InputsAt("/dev/video0", calls, status);
    EXPECT_EQ(status, 0);
    // Stops the test here on a wrong size, because the lines below index into the vector.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].Name, "Television");
    EXPECT_TRUE(inputs[1].Current);
    EXPECT_FALSE(inputs[0].HasStandards);
    EXPECT_EQ(inputs[0].Standards, 0u);
}

}  // namespace

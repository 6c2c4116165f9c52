// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The note of the last switch of the standard, asked for by one thread
// while another switches: each thread is told of its own switches alone,
// and nothing is read while a transfer writes it (ThreadSanitizer runs
// this with the library's tests).
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "cardi2c/lib/library.h"
#include "support/temp_dir.h"

namespace {

// A video driver that takes another standard of the colour system than
// the one asked for, every time: each switch says so in its note. Only the
// switching thread calls it, under the library's lock.
v4l2_std_id standard = V4L2_STD_PAL_DK;

int FakeOpen(const char*, int) {
    return 7;
}

int FakeIoctl(int, unsigned long request, void* argument) {
    auto* id = static_cast<v4l2_std_id*>(argument);
    if (request == VIDIOC_S_STD) {
        if ((*id & V4L2_STD_SECAM) != 0) {
            standard = (*id & V4L2_STD_SECAM_L) != 0 ? V4L2_STD_SECAM_B : V4L2_STD_SECAM_L;
        } else {
            standard = (*id & V4L2_STD_PAL_I) != 0 ? V4L2_STD_PAL_BG : V4L2_STD_PAL_I;
        }
        return 0;
    }
    if (request == VIDIOC_G_STD) {
        *id = standard;
        return 0;
    }
    if (request == VIDIOC_QUERYCAP) {
        auto* capability = static_cast<v4l2_capability*>(argument);
        *capability = {};
        capability->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_DEVICE_CAPS;
        capability->device_caps = V4L2_CAP_VIDEO_CAPTURE;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

int FakeClose(int) {
    return 0;
}

const std::string kTaken = "the driver took ";

class StandardNote : public ::testing::Test {
  protected:
    StandardNote() { standard = V4L2_STD_PAL_DK; }

    std::uint16_t Switch(std::uint8_t code) {
        const std::uint8_t bytes[2] = {0x01, code};
        return library.Access({0, 0x88, 0, 2, 0, bytes, nullptr});
    }

    testing_support::TempDir dir;
    cardi2c::Library library{"",
                             "v4l2:/dev/video0",
                             dir.Path(),
                             "the test",
                             {FakeOpen, FakeIoctl, FakeClose},
                             cardi2c::SystemPaths{dir.Path() / "sys", dir.Path() / "dev"}};
};

TEST_F(StandardNote, IsOfTheThreadsOwnSwitch) {
    ASSERT_EQ(Switch(0x06), 0);
    const std::string mine = library.StandardNote();
    EXPECT_NE(mine.find("took SECAM-L"), std::string::npos) << mine;
    std::string other = "unasked";
    std::thread([&] { other = library.StandardNote(); }).join();
    EXPECT_EQ(other, "");  // that thread switched nothing
    std::thread([&] {
        Switch(0x03);
        other = library.StandardNote();
    }).join();
    EXPECT_NE(other.find("took PAL-I"), std::string::npos) << other;
    // This thread's note is still its own switch's.
    EXPECT_EQ(library.StandardNote(), mine);
}

// One thread switches register 0x01 back and forth; the other asks for the
// note and for a failure's words meanwhile.
TEST_F(StandardNote, IsAskedForWhileAnotherThreadSwitches) {
    std::atomic<bool> done{false};
    std::atomic<int> asked{0};
    std::string seen;
    std::thread asker([&] {
        while (!done.load()) {
            const std::string note = library.StandardNote();
            const std::string words = library.FailureText(CARDI2C_STATUS_STANDARD_NOT_TAKEN);
            if (!note.empty() || words.find(kTaken) != std::string::npos) {
                seen = note + words;
            }
            ++asked;
        }
    });
    int noted = 0;
    for (int i = 0; i < 2000 || asked.load() < 100; ++i) {
        if (Switch(i % 2 == 0 ? 0x06 : 0x03) == 0) {
            noted += library.StandardNote().find(kTaken) != std::string::npos;
        }
    }
    done = true;
    asker.join();
    EXPECT_GE(noted, 2000);  // every switch, noted for this thread
    EXPECT_EQ(seen, "");     // the asker switched nothing
}

}  // namespace

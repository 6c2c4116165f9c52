// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/watch/card_event.h"

#include <gtest/gtest.h>

namespace {

using cardi2c_watch::DeviceEvent;
using cardi2c_watch::IsChosenCardAppearing;

// The table below draws on three events: two I2C adapters with different nodes and names, and a
// video node with two lasting links. A bus string can match by adapter name, by node path or by a
// link, so each event holds the forms its kind can be chosen by.
const DeviceEvent kStub{"add", "i2c-dev", "/dev/i2c-4", "SMBus stub driver", {}};
const DeviceEvent kDdc{"add", "i2c-dev", "/dev/i2c-0", "radeonfb dvi", {}};
const DeviceEvent kCapture{
    "add",
    "video4linux",
    "/dev/video1",
    "vivid-000-vid-cap",
    {"/dev/v4l/by-path/platform-vivid.0-video-index0", "/dev/v4l/by-id/usb-x-video-index0"}};

// The near misses matter most: "i2c:SMBus stub" is only the start of the adapter's name, and
// index1 differs from the link's index0 in one digit. The copies with "remove" and "change" match
// by name or link and still do not count.
TEST(CardEvent, OnlyTheChosenCardComingIntoBeingCounts) {
    DeviceEvent removed = kStub;
    removed.Action = "remove";
    DeviceEvent changed = kCapture;
    changed.Action = "change";
    const struct {
        const char* bus;
        // A reference, so `removed` and `changed` are declared before the table and outlive it.
        const DeviceEvent& event;
        bool chosen;
    } cases[] = {
        {"i2c:SMBus stub driver", kStub, true},
        {"i2c:SMBus stub driver", kDdc, false},  // another adapter, whatever its number
        {"i2c:SMBus stub driver", removed, false},
        {"i2c:SMBus stub", kStub, false},  // the whole name
        {"/dev/i2c-4", kStub, true},
        {"/dev/i2c-0", kStub, false},
        {"/dev/i2c-4", kCapture, false},
        {"v4l2:/dev/v4l/by-path/platform-vivid.0-video-index0", kCapture, true},
        {"v4l2:/dev/v4l/by-id/usb-x-video-index0", kCapture, true},
        {"v4l2:/dev/video1", kCapture, true},
        {"v4l2:/dev/video0", kCapture, false},
        {"v4l2:/dev/v4l/by-path/platform-vivid.0-video-index1", kCapture, false},
        {"v4l2:/dev/v4l/by-path/platform-vivid.0-video-index0", changed, false},
        {"v4l2:/dev/i2c-4", kStub, false},
        {"sim", kStub, false},
        {"sim", kCapture, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsChosenCardAppearing(c.bus, c.event), c.chosen)
            << c.bus << " and " << c.event.Action << " " << c.event.Node;
    }
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/bus_forms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using common::BusKind;

// Pins the text forms that name a bus and the functions that take them apart and build them. A
// table sends each string through the kind, node and input readers together, so the three have to
// agree on where the node ends. The later tests check the builders on exact strings, then the
// subsystem names and the help wording against the same forms.
TEST(BusForms, EachFormHasItsKindAndNode) {
    const struct {
        const char* bus;
        BusKind kind;
        const char* node;
        // An input suffix counts only on a video bus: "#input=12" gives 12, while an empty,
        // non-numeric or four-digit one gives nullopt, yet is still cut from the node. On an I2C
        // path the suffix stays part of the node.
        std::optional<unsigned> input;
    } cases[] = {
        {"sim", BusKind::kSimulated, "", std::nullopt},
        {"simulated", BusKind::kNone, "", std::nullopt},
        {"", BusKind::kNone, "", std::nullopt},
        {"/dev/i2c-1", BusKind::kI2c, "/dev/i2c-1", std::nullopt},
        {"i2c:SMBus stub driver", BusKind::kI2c, "SMBus stub driver", std::nullopt},
        {"i2c:", BusKind::kI2c, "", std::nullopt},
        {"v4l2:/dev/video0", BusKind::kVideo, "/dev/video0", std::nullopt},
        {"v4l2:video0", BusKind::kNone, "", std::nullopt},
        {"v4l2:", BusKind::kNone, "", std::nullopt},
        {"v4l2:/dev/v4l/by-path/platform-vivid.0-video-index0#input=1", BusKind::kVideo,
         "/dev/v4l/by-path/platform-vivid.0-video-index0", 1u},
        {"v4l2:/dev/video0#input=12", BusKind::kVideo, "/dev/video0", 12u},
        {"v4l2:/dev/video0#input=", BusKind::kVideo, "/dev/video0", std::nullopt},
        {"v4l2:/dev/video0#input=x", BusKind::kVideo, "/dev/video0", std::nullopt},
        {"v4l2:/dev/video0#input=1234", BusKind::kVideo, "/dev/video0", std::nullopt},
        {"/dev/i2c-1#input=1", BusKind::kI2c, "/dev/i2c-1#input=1", std::nullopt},
        {"1", BusKind::kNone, "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::KindOf(c.bus), c.kind) << c.bus;
        EXPECT_EQ(common::NodeOf(c.bus), c.node) << c.bus;
        // The streamed string tells which row failed, as the loop goes on after a mismatch.
        EXPECT_EQ(common::KeptInput(c.bus), c.input) << c.bus;
    }
}

TEST(BusForms, AnInputIsKeptOnceAndDropped) {
    EXPECT_EQ(common::WithInput("v4l2:/dev/video0", 2), "v4l2:/dev/video0#input=2");
    // A kept input is replaced, not followed by a second suffix: 1 becomes 2.
    EXPECT_EQ(common::WithInput("v4l2:/dev/video0#input=1", 2), "v4l2:/dev/video0#input=2");
    EXPECT_EQ(common::WithoutInput("v4l2:/dev/video0#input=1"), "v4l2:/dev/video0");
    EXPECT_EQ(common::WithoutInput("v4l2:/dev/video0"), "v4l2:/dev/video0");
    EXPECT_EQ(common::VideoBus("/dev/video3"), "v4l2:/dev/video3");
    // The name's own " #0" passes through unchanged.
    EXPECT_EQ(common::I2cNameBus("bt878 #0 [sw]"), "i2c:bt878 #0 [sw]");
}

TEST(BusForms, EveryKindWithNodesHasItsSubsystem) {
    EXPECT_EQ(common::Subsystem(BusKind::kI2c), "i2c-dev");
    EXPECT_EQ(common::Subsystem(BusKind::kVideo), "video4linux");
    EXPECT_EQ(common::Subsystem(BusKind::kSimulated), "");
    EXPECT_EQ(common::Subsystem(BusKind::kNone), "");
    // Simulated and none are left out because their subsystem is empty.
    for (const BusKind kind : {BusKind::kI2c, BusKind::kVideo}) {
        bool listed = false;
        for (const std::string_view subsystem : common::kSubsystems) {
            listed = listed || subsystem == common::Subsystem(kind);
        }
        EXPECT_TRUE(listed);
    }
}

TEST(BusForms, TheWordsNameEveryForm) {
    for (const char* form : {"sim", "/dev/i2c-N", "i2c:NAME", "v4l2:/dev/videoN"}) {
        // A substring search leaves the wording around each form free, but the form must appear
        // letter for letter.
        EXPECT_NE(common::kBusFormWords.find(form), std::string_view::npos) << form;
        EXPECT_NE(common::kBusArgumentWords.find(form), std::string_view::npos) << form;
    }
}

}  // namespace

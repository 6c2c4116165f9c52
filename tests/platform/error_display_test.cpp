// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/error_display.h"

#include <gtest/gtest.h>

#include "common/profile_file.h"
#include "support/fakes.h"

namespace {

// The folder is cut off, then the last extension, then the case is set: "./build/NORMFLIP.EXE"
// goes to "NORMFLIP.EXE", "NORMFLIP" and "Normflip". Only the last dot counts, so "nf.test.bin"
// keeps ".test", and a dot at the very start begins no extension.
TEST(ErrorDisplay, TheTitleIsTheProgramsNameInTitleCase) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {{"normflip", "Normflip"},
                 {"/usr/bin/normflip", "Normflip"},
                 {"./build/NORMFLIP.EXE", "Normflip"},
                 {"nf.test.bin", "Nf.test"},
                 {".hidden", ".hidden"},
                 {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ErrorDisplay::TitleOf(c.path).Bytes(), c.title) << c.path;
    }
}

TEST(ErrorDisplay, AnErrorInAHandlerIsShownAndGoesNoFurther) {
    testing_support::RecordingMessageBoxes boxes;
    platform::ErrorDisplay errors(boxes, "/usr/bin/normflip");
    bool after = false;
    errors.Handle([] { throw common::ProfileWriteError("busrules.ini"); });
    errors.Handle([&] { after = true; });
    EXPECT_TRUE(after);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(boxes.shown[0].System);
    EXPECT_EQ(boxes.shown[0].Text, "Unable to write to busrules.ini.");
    EXPECT_EQ(boxes.shown[0].Caption, "Normflip");
    EXPECT_EQ(boxes.shown[0].Style, 0x10);
}

// The code of a halt goes to the callback given to the constructor and is also kept for
// PendingHalt, which has no value until then.
TEST(ErrorDisplay, AHaltInAHandlerEndsTheLoopWithItsCodeAndShowsNothing) {
    testing_support::RecordingMessageBoxes boxes;
    std::vector<int> loopEnded;
    platform::ErrorDisplay errors(boxes, "normflip", [&](int code) { loopEnded.push_back(code); });
    EXPECT_EQ(errors.PendingHalt(), std::nullopt);
    errors.Handle([] { platform::Halt(3); });
    // A handler still runs after the halt. Its error is shown, but it neither changes the pending
    // code nor calls the callback again.
    errors.Handle([] { throw 42; });  // not an error type: shown as unknown
    EXPECT_EQ(errors.PendingHalt(), 3);
    EXPECT_EQ(loopEnded, std::vector<int>{3});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].Text, "Unknown error.");
}

}  // namespace

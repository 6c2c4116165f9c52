/*
 * Checks how a program path becomes a caption and how an exception thrown in a handler becomes a
 * message box, with a recording fake in place of real boxes, so that the text, caption and style
 * can be read back after both handlers have run.
 */
#include "platform/application.h"

#include <gtest/gtest.h>

#include "platform/profile_file.h"
#include "support/fakes.h"

namespace {

TEST(Application, TheTitleIsTheProgramsNameInTitleCase) {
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
        EXPECT_EQ(platform::Application::TitleOf(c.path).Bytes(), c.title) << c.path;
    }
}

TEST(Application, AnErrorInAHandlerIsShownAndGoesNoFurther) {
    testing_support::RecordingMessageBoxes boxes;
    platform::Application application(boxes, "/usr/bin/normflip");
    bool after = false;
    application.Handle([] { throw platform::ProfileWriteError("busrules.ini"); });
    // This runs only if Handle caught the first handler's exception and returned as usual.
    application.Handle([&] { after = true; });
    EXPECT_TRUE(after);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(boxes.shown[0].System);
    EXPECT_EQ(boxes.shown[0].Text, "Unable to write to busrules.ini.");
    EXPECT_EQ(boxes.shown[0].Caption, "Normflip");
    EXPECT_EQ(boxes.shown[0].Style, 0x10);
}

}  // namespace

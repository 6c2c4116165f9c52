// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/bus_choice.h"

#include <gtest/gtest.h>

#include "support/captured_stderr.h"
#include "support/temp_dir.h"

namespace {

using common::ChooseBus;

// ChooseBus takes the first source that names a bus and reports which one it was. An empty
// variable, an empty bus= and a bus= under another section all count as no choice, and the search
// goes on. Spaces around the equals sign and CRLF line ends do not become part of the value.
TEST(BusChoice, TheVariableThenTheUsersFileThenTheSystemsThenTheSimulation) {
    testing_support::TempDir dir;
    const auto user = dir.Path() / "user" / "cardi2c.conf";
    const auto system = dir.Path() / "system.conf";
    std::filesystem::create_directories(user.parent_path());
    const struct {
        const char* variable;
        const char* userFile;  // nullptr: no such file
        const char* systemFile;
        const char* bus;
        // A std::string, unlike its neighbours, because the expected source can be a path in the
        // temporary directory, known only at run time.
        std::string source;
    } cases[] = {
        {nullptr, nullptr, nullptr, "sim", "the built-in default"},
        {nullptr, nullptr, "[cardi2c]\nbus=/dev/i2c-3\n", "/dev/i2c-3", system.string()},
        {nullptr, "[cardi2c]\r\nbus = v4l2:/dev/video0\r\n", "[cardi2c]\nbus=/dev/i2c-3\n",
         "v4l2:/dev/video0", user.string()},
        {nullptr, "[cardi2c]\nbus=\n", "[cardi2c]\nbus=/dev/i2c-3\n", "/dev/i2c-3",
         system.string()},  // an empty choice is none
        {nullptr, "[other]\nbus=/dev/i2c-9\n", nullptr, "sim", "the built-in default"},
        {"/dev/i2c-1", "[cardi2c]\nbus=/dev/i2c-2\n", nullptr, "/dev/i2c-1", "CARDI2C_BUS"},
        {"", "[cardi2c]\nbus=/dev/i2c-2\n", nullptr, "/dev/i2c-2", user.string()},
    };
    for (const auto& c : cases) {
        // The rows share both paths, so a file left by the row before would answer for a row that
        // expects none. Removing a file that does not exist is no error here.
        std::filesystem::remove(user);
        std::filesystem::remove(system);
        if (c.userFile != nullptr) {
            dir.Write("user/cardi2c.conf", c.userFile);
        }
        if (c.systemFile != nullptr) {
            dir.Write("system.conf", c.systemFile);
        }
        // Keeps an unset variable (nullopt) apart from one set to an empty string; the last row
        // needs the second.
        const auto variable =
            c.variable != nullptr ? std::optional<std::string>(c.variable) : std::nullopt;
        const common::BusChoice choice = ChooseBus(variable, user, system);
        EXPECT_EQ(choice.Bus, c.bus) << c.bus;
        EXPECT_EQ(choice.Source, c.source) << c.bus;
    }
}

// The input kept with a video device is the watcher's: the bus goes to the
// library without it.
TEST(BusChoice, AKeptInputIsApartFromTheBus) {
    // The input is split off in the same way whether the bus came from the variable or from the
    // file. With #input=x the number is unusable and Input stays empty, yet the suffix is still
    // cut from the bus.
    testing_support::TempDir dir;
    const auto none = dir.Path() / "none.conf";
    dir.Write("user.conf",
              "[cardi2c]\nbus=v4l2:/dev/v4l/by-path/platform-vivid.0-video-index0#input=1\n");
    const struct {
        // nullopt lets the choice fall through to user.conf, which has input 1.
        std::optional<std::string> variable;
        const char* bus;
        std::optional<unsigned> input;
    } cases[] = {
        {std::nullopt, "v4l2:/dev/v4l/by-path/platform-vivid.0-video-index0", 1u},
        {"v4l2:/dev/video0#input=3", "v4l2:/dev/video0", 3u},
        {"v4l2:/dev/video0", "v4l2:/dev/video0", std::nullopt},
        {"v4l2:/dev/video0#input=x", "v4l2:/dev/video0", std::nullopt},
        {"/dev/i2c-1", "/dev/i2c-1", std::nullopt},
    };
    for (const auto& c : cases) {
        const common::BusChoice choice = ChooseBus(c.variable, dir.Path() / "user.conf", none);
        EXPECT_EQ(choice.Bus, c.bus) << c.bus;
        EXPECT_EQ(choice.Input, c.input) << c.bus;
    }
}

// A settings file larger than any is read as none, with words.
TEST(BusChoice, ASettingsFileOfMoreThan16MegabytesIsNotRead) {
    testing_support::TempDir dir;
    const auto user = dir.Write("cardi2c.conf", "[cardi2c]\nbus=/dev/i2c-2\n");
    // One byte over the limit, 16777217 in all. Growing the file keeps its valid first lines, so a
    // reader that took just the beginning would return /dev/i2c-2; the expected sim shows that the
    // file was skipped whole.
    std::filesystem::resize_file(user, 16 * 1024 * 1024 + 1);
    testing_support::CapturedStderr captured;
    const common::BusChoice choice = ChooseBus(std::nullopt, user, dir.Path() / "none.conf");
    const std::string said = captured.Take();
    EXPECT_EQ(choice.Bus, "sim");
    EXPECT_NE(said.find("not reading " + user.string() + ": it is larger than 16 MB"),
              std::string::npos)
        << said;
}

}  // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/message_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/captured_stderr.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

constexpr const char* kLogged = "caption: Normflip\nicon: 3\ntext: one\\ntwo\n";

// Logs one box in a child with NORMFLIP_MESSAGE_LOG set to `path`, so that
// a log that blocks ends in a failure (the child's alarm), not a test that
// hangs; what the child said on stderr, or "hung".
std::string LogInChild(const std::filesystem::path& path) {
    int said[2];
    if (pipe(said) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(said[0]);
        dup2(said[1], STDERR_FILENO);
        alarm(10);
        setenv("NORMFLIP_MESSAGE_LOG", path.c_str(), 1);
        platform::qt::LogMessageBox("Normflip", 3, "one\ntwo");
        platform::qt::LogMessageBox("Normflip", 3, "one\ntwo");  // said once
        _exit(0);
    }
    close(said[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(said[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "hung";
}

// A regular file gets each box; anything else at the name is refused in
// one line, at once: a FIFO that nobody reads never holds the program.
TEST(MessageLog, GoesToARegularFileAndNothingElse) {
    TempDir dir;
    const std::filesystem::path log = dir.Path() / "messages.log";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;  // nullptr: logged
        std::string logged;
    } cases[] = {
        {"a missing file", [] {}, nullptr, std::string(kLogged) + kLogged},
        {"a file", [&] { dir.Write("messages.log", "before\n"); }, nullptr,
         std::string("before\n") + kLogged + kLogged},
        {"a FIFO nobody reads", [&] { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); },
         "it is a FIFO, not a file", ""},
        {"a directory", [&] { std::filesystem::create_directory(log); }, "it is a directory", ""},
        {"a device", [&] { std::filesystem::create_symlink("/dev/null", log); },
         "it is a device, not a file", ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(log);
        c.make();
        const std::string said = LogInChild(log);
        if (c.said == nullptr) {
            EXPECT_EQ(said, "") << c.what;
            EXPECT_EQ(ReadFile(log), c.logged) << c.what;
        } else {
            EXPECT_EQ(said, "normflip: not logging message boxes to " + log.string() + ": " +
                                c.said + "\n")
                << c.what;
        }
    }
}

}  // namespace

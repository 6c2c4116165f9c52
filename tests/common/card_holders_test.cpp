// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/card_holders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A /proc of our own: each process a folder with its comm and its open
// files as links.
class FakeProc : public ::testing::Test {
  protected:
    void Process(int pid, const std::string& command, const std::vector<std::string>& files) {
        const fs::path folder = dir.Path() / std::to_string(pid);
        fs::create_directories(folder / "fd");
        std::ofstream(folder / "comm") << command << "\n";
        int fd = 0;
        for (const std::string& file : files) {
            fs::create_symlink(file, folder / "fd" / std::to_string(fd++));
        }
    }
    testing_support::TempDir dir;
    const unsigned me = ::getuid();
};

TEST_F(FakeProc, TheProcessesThatHoldTheNodeAreNamed) {
    Process(4242, "v4l2-ctl", {"/dev/null", "/dev/video0"});
    Process(17, "obs", {"/dev/video0"});
    Process(99, "shell", {"/dev/pts/0"});
    Process(5, "self", {"/dev/video0"});
    fs::create_directories(dir.Path() / "self");  // not a process
    std::ofstream(dir.Path() / "uptime") << "1\n";
    const std::vector<common::Holder> holders = common::HoldersOf("/dev/video0", dir.Path(), me, 5);
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(holders[0].Pid, 17);
    EXPECT_EQ(holders[0].Command, "obs");
    EXPECT_EQ(holders[1].Pid, 4242);
    EXPECT_EQ(common::StreamingFrom(holders, "/dev/video0"),
              "obs (PID 17) and v4l2-ctl (PID 4242) are streaming from /dev/video0");
    EXPECT_EQ(common::StreamingFrom({holders[1]}, "/dev/video0"),
              "v4l2-ctl (PID 4242) is streaming from /dev/video0");
    EXPECT_EQ(common::StreamingFrom({}, "/dev/video0"), "");
}

TEST_F(FakeProc, OtherUsersAndAnUnreadableProcAreNotNamed) {
    Process(4242, "v4l2-ctl", {"/dev/video0"});
    EXPECT_TRUE(common::HoldersOf("/dev/video0", dir.Path(), me + 1, 0).empty());
    EXPECT_TRUE(common::HoldersOf("/dev/video0", dir.Path() / "none", me, 0).empty());
    EXPECT_TRUE(common::HoldersOf("/dev/video1", dir.Path(), me, 0).empty());
}

// A name that a program gives itself reaches the message escaped.
TEST_F(FakeProc, ACommandNameIsEscaped) {
    Process(7, "evil\x1b[2J", {"/dev/video0"});
    const std::vector<common::Holder> holders = common::HoldersOf("/dev/video0", dir.Path(), me, 0);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].Command, "evil\\x1B[2J");
}

// The system's /proc: a child that holds a file open is named by its PID,
// through a link to the file too; this process is not.
TEST(CardHolders, AChildHoldingTheFileIsFound) {
    testing_support::TempDir dir;
    const fs::path file = dir.Write("node", "");
    fs::create_symlink(file, dir.Path() / "link");
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();  // holds the file it was born with until it is killed
        ::_exit(0);
    }
    ::close(fd);
    const std::vector<common::Holder> holders = common::HoldersOf((dir.Path() / "link").string());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].Pid, child);
    EXPECT_TRUE(common::HoldersOf((dir.Path() / "link").string()).empty());
}

}  // namespace

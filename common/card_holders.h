// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Who holds a device node open: the processes of this user that have it
// among their open files (/proc/PID/fd), for the words of a device that is
// busy. Processes of other users are not named; where /proc cannot be
// read, nobody is.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace common {

struct Holder {
    int Pid;
    std::string Command;  // /proc/PID/comm, escaped
};

// The processes under `proc` owned by `user`, other than `self`, that hold
// `node` open, in the order of their PIDs.
std::vector<Holder> HoldersOf(const std::string& node, const std::filesystem::path& proc,
                              unsigned user, int self);

// As the system has them: this user's, under /proc, but this process.
std::vector<Holder> HoldersOf(const std::string& node);

// "v4l2-ctl (PID 4242) is streaming from /dev/video0", "a (PID 1) and b
// (PID 2) are streaming from ..."; empty for nobody.
std::string StreamingFrom(const std::vector<Holder>& holders, const std::string& node);

}  // namespace common

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "support/captured_stderr.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testing_support {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

}  // namespace

CapturedStderr::CapturedStderr() {
    // Text still buffered belongs to the old stderr and has to leave before the descriptor
    // changes.
    std::fflush(stderr);
    std::string name = (std::filesystem::temp_directory_path() / "normflip-stderr-XXXXXX").string();
    captured_ = mkstemp(name.data());
    if (captured_ >= 0) {
        // Without its name the file lives only as long as the descriptor, so nothing stays behind.
        unlink(name.c_str());
    }
    saved_ = dup(STDERR_FILENO);
    if (captured_ < 0 || saved_ < 0 || dup2(captured_, STDERR_FILENO) < 0) {
        Fail("capturing stderr");
    }
}

CapturedStderr::~CapturedStderr() {
    // After an explicit Take, saved_ is -1 and there is nothing left to give back.
    if (saved_ >= 0) {
        Take();
    }
}

// May be called once only, since it closes both descriptors.
std::string CapturedStderr::Take() {
    std::fflush(stderr);
    if (dup2(saved_, STDERR_FILENO) < 0) {
        Fail("giving stderr back");
    }
    close(saved_);
    saved_ = -1;
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    off_t at = 0;
    // Reads from offset 0, because the writes left the shared file position at the end.
    while ((got = pread(captured_, chunk, sizeof chunk, at)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    close(captured_);
    captured_ = -1;
    return text;
}

}  // namespace testing_support

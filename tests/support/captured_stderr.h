// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What the code under test says on stderr: file descriptor 2 goes to a file
// of its own while a CapturedStderr lives, and comes back when its text is
// taken (or when it ends).
#pragma once

#include <string>

namespace testing_support {

class CapturedStderr {
  public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Gives stderr back, and what was written to it meanwhile.
    std::string Take();

  private:
    int saved_ = -1;     // the descriptor 2 of before
    int captured_ = -1;  // the file that stands in for it
};

// What `body` writes to stderr.
template <typename Body>
std::string StderrOf(Body&& body) {
    CapturedStderr captured;
    body();
    return captured.Take();
}

}  // namespace testing_support

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The orderly halt: ends the program with an exit code, unwinding to main.
#pragma once

namespace platform {

struct HaltRequest {
    int ExitCode;
};

// Does not return: main catches the request and ends with its code.
[[noreturn]] inline void Halt(int exitCode) {
    throw HaltRequest{exitCode};
}

}  // namespace platform

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The folder that a fuzz target writes its files into: one for the whole
// run, removed when the fuzzer exits.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_run {

// Its name is never destroyed: the exit handler, registered while the name
// is made, runs after the name's destructor would have.
inline const std::string& Directory() {
    static const std::string& directory = *[] {
        char pattern[] = "/tmp/normflip-fuzz.XXXXXX";
        auto* made = new std::string(mkdtemp(pattern));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Directory(), ignored);
        });
        return made;
    }();
    return directory;
}

}  // namespace fuzz_run

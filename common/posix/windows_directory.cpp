// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/windows_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace common {

namespace {

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::filesystem::path HomeDirectory() {
    if (const char* home = Variable("HOME")) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return ".";
}

}  // namespace

std::filesystem::path ConfigHome() {
    if (const char* config = Variable("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return config;
    }
    return HomeDirectory() / ".config";
}

std::filesystem::path WindowsDirectory() {
    // A relative one would mean another place for every working
    // directory: it is passed over, as a relative XDG_CONFIG_HOME is.
    if (const char* windir = Variable("WINDIR"); windir != nullptr && windir[0] == '/') {
        return windir;
    }
    return ConfigHome() / "normflip";
}

}  // namespace common

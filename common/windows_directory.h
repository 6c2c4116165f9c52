// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The Windows directory: where bare profile file names (WIN.INI,
// busrules.ini) live, for the program and the bus library alike.
#pragma once

#include <filesystem>

namespace common {

// The user's settings folder: $XDG_CONFIG_HOME when it is an absolute path
// (a relative one would mean another place for every working directory,
// and the XDG rules say to ignore it), else ~/.config.
std::filesystem::path ConfigHome();

// $WINDIR when it is an absolute path, else normflip/ in the settings
// folder.
std::filesystem::path WindowsDirectory();

}  // namespace common

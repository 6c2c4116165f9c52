// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The program's command line as one text, the way the system hands it over.
#pragma once

#include <string>
#include <vector>

#include "base/short_string.h"

namespace platform {

// The process arguments after the program's name, joined with single spaces.
std::string CommandLine(const std::vector<std::string>& arguments);

// Argument `index` (from 1) of a command line: arguments are runs of
// characters above the space, separated by spaces and control characters;
// quotation marks mean nothing. Empty when there are fewer arguments.
base::String ParamStr(std::string_view commandLine, int index);

// What a command line asks for before any window: the usage (-h, --help)
// or the version (-V, --version), each only as a whole argument, the first
// of them on the line winning; nothing otherwise, and every other argument
// is the window's to read.
enum class InfoRequest { kNone, kHelp, kVersion };
InfoRequest RequestedInfo(const std::vector<std::string>& arguments);

}  // namespace platform

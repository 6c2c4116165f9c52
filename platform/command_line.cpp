// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/command_line.h"

namespace platform {

std::string CommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        // Argument boundaries are not kept: an argument with a blank inside is split in two when
        // ParamStr reads the line.
        if (!line.empty()) {
            line += ' ';
        }
        line += argument;
    }
    return line;
}

base::String ParamStr(std::string_view commandLine, int index) {
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // count as separators, breaking up non-ASCII names.
    auto separator = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t at = 0;
    for (int n = 1;; ++n) {
        while (at < commandLine.size() && separator(commandLine[at])) {
            ++at;
        }
        if (at == commandLine.size()) {
            // An index below 1 also ends here, since n starts at 1 and never matches it.
            return {};
        }
        const std::size_t start = at;
        while (at < commandLine.size() && !separator(commandLine[at])) {
            ++at;
        }
        if (n == index) {
            return base::String::FromBytes(commandLine.substr(start, at - start));
        }
    }
}

InfoRequest RequestedInfo(const std::vector<std::string>& arguments) {
    // Both options are tested on each argument in turn, so "-V -h" asks for the version.
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            return InfoRequest::kHelp;
        }
        if (argument == "-V" || argument == "--version") {
            return InfoRequest::kVersion;
        }
    }
    return InfoRequest::kNone;
}

}  // namespace platform

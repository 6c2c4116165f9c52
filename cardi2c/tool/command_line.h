// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The cardi2c command line: its numbers, its options and the shape of each
// command, each fault named in one line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cardi2c_tool {

// A number or the reason it is none.
struct Number {
    long long value = 0;
    std::string error;  // empty for a number
};

// Decimal digits (a leading zero does not make them octal), a minus before
// them for a negative number, or hexadecimal digits after 0x; the
// whole text, nothing around it, within [low, high]. `what` names the
// operand in the error: "register 256 out of range 0..255".
Number ParseNumber(std::string_view text, std::string_view what, long long low, long long high);

// What a command line asks for.
struct Invocation {
    enum class Info { kNone, kHelp, kVersion };
    Info info = Info::kNone;
    std::string command;
    std::vector<std::string> operands;
    std::optional<std::string> bus;  // -b BUS
    bool yes = false;                // -y
    bool quick = false;              // -q
    bool force = false;              // -f
};

struct ParsedLine {
    Invocation invocation;
    std::string error;  // empty when the line is well formed
};

// Options may stand anywhere after the program's name, clustered ("-yb 1")
// or apart; "--" ends them. -h/--help and -V/--version win over everything
// else on the line; an unknown command, a missing or extra operand, or an
// option that the command does not take is an error.
ParsedLine ParseCommandLine(const std::vector<std::string>& arguments);

// The names of a command's operands, for its errors; nullptr for a command
// that the tool does not have.
struct CommandShape {
    const char* name;
    std::vector<const char*> operands;
    std::size_t optional;  // how many of the last operands may be left out
    bool takesBus;         // -b, and -f with it
    bool takesYes;
    bool takesQuick;
};
const CommandShape* FindCommand(std::string_view name);

}  // namespace cardi2c_tool

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The cardi2c command line: its numbers, its options, and each command's
// operands and options as the table of commands has them, each fault named
// in one line.
#pragma once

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

// A word the user gave, in quotes and escaped, for an error about it:
// 'secma', 'a\tb'.
std::string Quoted(std::string_view text);

// What a command line asks for.
struct Invocation {
    enum class Info { kNone, kHelp, kVersion };
    Info info = Info::kNone;
    std::string command;
    std::vector<std::string> operands;
    std::vector<long long> numbers;  // the operands that are numbers, in order
    std::optional<std::string> bus;  // -b BUS
    bool yes = false;                // -y
    bool quick = false;              // -q
    bool force = false;              // -f
};

struct Command;

struct ParsedLine {
    Invocation invocation;
    const Command* command = nullptr;  // the table's entry for the command named
    std::string error;                 // empty when the line is well formed
};

// Options may stand anywhere after the program's name, clustered ("-yb 1")
// or apart; "--" ends them. -h/--help and -V/--version win over everything
// else on the line. The first fault is the error: an unknown command, a
// missing or extra operand, an option that the command does not take, an
// operand that is no number within the command's range for it.
ParsedLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace cardi2c_tool

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The table of cardi2c's commands: for each, its name, its operands, the
// options it takes, its lines of the usage and the function that runs it.
// The command line is read, the usage written and the command run from
// this table alone: a new command is one entry here.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cardi2c/tool/buses.h"
#include "cardi2c/tool/command_line.h"

namespace cardi2c_tool {

// An operand: a number within [low, high], or a word (a bus, or one of
// `choices`).
struct Operand {
    const char* name;  // in its errors: "register 256 out of range 0..255"
    bool number = false;
    long long low = 0;
    long long high = 0;
    // The words it may be, in any case, apart by blanks ("pal secam"); any
    // word where there are none.
    const char* choices = nullptr;
};

// The options that a command may take, beside -h and -V, which every
// command line may hold.
enum Flag : unsigned {
    kBusFlag = 1U << 0,    // -b BUS
    kForceFlag = 1U << 1,  // -f
    kYesFlag = 1U << 2,    // -y
    kQuickFlag = 1U << 3,  // -q
};

struct Command {
    const char* name;
    std::vector<Operand> operands = {};
    std::size_t optional = 0;  // how many of the last operands may be left out
    unsigned flags = 0;        // the Flags it takes
    // What "NAME takes " goes on with when -b is given to a command that
    // takes none.
    const char* noBus = "no -b: it looks at every bus";
    // Its lines in the usage: the command as it is typed, and what it does
    // (a '\n' goes on in the column of the text).
    const char* synopsis = "";
    const char* summary = "";
    // The bus it works on, or the usage error of the bus given; nullptr for
    // a command that chooses none.
    ResolvedBus (*bus)(const Invocation& call) = nullptr;
    // Runs the command, its bus chosen (empty for one that chooses none);
    // the exit code.
    int (*run)(const Invocation& call, const std::string& bus) = nullptr;
    // What the command asks for instead of running, whatever follows it.
    Invocation::Info info = Invocation::Info::kNone;
};

// Every command, in the order of the usage.
std::span<const Command> Commands();

// The command of that name; nullptr for one that the tool does not have.
const Command* FindCommand(std::string_view name);

// The text of 'cardi2c help'.
std::string UsageText();

}  // namespace cardi2c_tool

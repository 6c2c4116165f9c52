// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/commands.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "cardi2c/tool/bus_commands.h"
#include "cardi2c/tool/register_commands.h"
#include "cardi2c/tool/table_commands.h"
#include "common/bus_forms.h"

namespace cardi2c_tool {

namespace {

// Describes the tool's commands in one static table and derives the lookup and the usage text from
// it. ParseCommandLine finds an entry through FindCommand and checks the line against its
// operands, optional count and flags; main then calls the entry's bus function, where it has one,
// and passes the bus to run. UsageText walks the same entries for their synopsis and summary. The
// operand constants below are copied into the entries that use them.
constexpr Operand kRegister{"register", true, 0, 0xFF};
constexpr Operand kValue{"value", true, 0, 0xFF};
constexpr Operand kBusOperand{"bus"};
// One blank between words, no more: IsChoice and NoneOf split at each blank, and a double one
// would add an empty choice.
constexpr Operand kStandardOperand{.name = "standard", .choices = "pal secam auto"};
// Not marked as a number, though the usage shows N or NAME: the word is passed on as typed in
// operands and adds nothing to numbers.
constexpr Operand kInputOperand{.name = "input"};
constexpr Operand kStartupOperand{.name = "setting", .choices = "secam off"};

constexpr const char* kUsageHead = "usage: cardi2c COMMAND [-b BUS] [-f] [-y] [ARGUMENTS]\n";
// The options, after the bus forms' words.
constexpr const char* kUsageOptions =
    " (without it CARDI2C_BUS, else the\n"
    "                 bus that 'cardi2c use' chose, else sim)\n"
    "  -f             claim the decoder even where a kernel driver holds it\n"
    "  -y             do not ask before set, dump, scan or standard on a hardware bus\n"
    "                 (without it the answer is read from standard input)\n"
    "  -h, --help     print this text\n"
    "  -V, --version  print the version\n"
    "Numbers are decimal or 0x-hexadecimal; a leading zero does not mean octal.\n";

// The synopsis stands in a column this wide, after two spaces; the summary
// follows it after one more.
constexpr std::size_t kSynopsisWidth = 20;

}  // namespace

// The table is built at the first call and then lives until the program exits, so the span, and
// pointers into it such as ParsedLine's command, stay valid after the call returns.
std::span<const Command> Commands() {
    // The 17 must match the number of entries. One entry too many does not compile, but one too
    // few leaves an empty Command at the end, whose null name FindCommand would compare with. Each
    // entry needs run, or an info other than kNone, because main calls run without testing it.
    // Fields left out keep the defaults of Command: with no bus function, main hands run an empty
    // string. The named fields must stand in the order in which Command declares them.
    static const std::array<Command, 17> kCommands = {{
        {.name = "get",
         .operands = {kRegister},
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "get REG",
         .summary = "read a register of the decoder at 0x88",
         .bus = ChosenBus,
         .run = Get},
        {.name = "set",
         .operands = {kRegister, kValue},
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "set [-y] REG VALUE",
         .summary = "write a register of the decoder, then read it back",
         .bus = ChosenBus,
         .run = Set},
        {.name = "dump",
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "dump [-y]",
         .summary = "print all 256 registers of the decoder",
         .bus = ChosenBus,
         .run = Dump},
        {.name = "poke",
         .operands = {kRegister, kValue},
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "poke REG VALUE",
         .summary = "set a register of the simulated decoder directly",
         .bus = ChosenBus,
         .run = Poke},
        {.name = "rules",
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "rules",
         .summary = "list the shared rule table",
         .bus = ChosenBus,
         .run = Rules},
        {.name = "version",
         // Any 32-bit pattern, signed or not.
         .operands = {{"version", true, INT32_MIN, UINT32_MAX}},
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "version N",
         .summary = "set the shared block's version",
         .bus = ChosenBus,
         .run = SetVersion},
        {.name = "fail",
         .operands = {{"status", true, 0, 0xFFFF}, {"count", true, 0, UINT32_MAX}},
         .optional = 1,
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "fail STATUS [COUNT]",
         .summary = "make the next COUNT transfers (default 1) fail; fail 0 clears",
         .bus = ChosenBus,
         .run = Fail},
        {.name = "apply",
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "apply",
         .summary = "load the persistent rules of busrules.ini and apply them",
         .bus = ChosenBus,
         .run = Apply},
        {.name = "reset",
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "reset",
         .summary = "as at boot: version 2, decoder at power-on, persistent rules only",
         .bus = ChosenBus,
         .run = Reset},
        {.name = "scan",
         .operands = {kBusOperand},
         .optional = 1,
         .flags = kBusFlag | kForceFlag | kYesFlag | kQuickFlag,
         .synopsis = "scan [-y] [-q] [BUS]",
         .summary = "list the addresses that answer on an i2c bus (read-only;\n"
                    "-q probes with SMBus quick writes instead of reads)",
         .bus = ScanBus,
         .run = Scan},
        {.name = "standard",
         .operands = {kStandardOperand},
         .optional = 1,
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "standard [STANDARD]",
         .summary = "print the decoder's standard and the signal's; pal or secam\n"
                    "switches it as normflip's button does (rule NORMFLIP, then\n"
                    "register 0x01), auto to the signal's colour system",
         .bus = ChosenBus,
         .run = Standard},
        {.name = "input",
         .operands = {kInputOperand},
         .optional = 1,
         .flags = kBusFlag | kForceFlag | kYesFlag,
         .synopsis = "input [N|NAME]",
         .summary = "list the video device's inputs; with one, select it and\n"
                    "apply the persistent rules to it",
         .bus = ChosenBus,
         .run = Input},
        {.name = "startup",
         .operands = {kStartupOperand},
         .optional = 1,
         .flags = kYesFlag,
         .noBus = "no -b: the rules file holds for every bus",
         .synopsis = "startup [secam|off]",
         .summary = "print or set normflip's \"SECAM on startup\" (busrules.ini)",
         .run = Startup},
        {.name = "buses",
         .flags = kYesFlag,
         .synopsis = "buses",
         .summary = "list the buses: the simulated card, i2c adapters, video nodes",
         .run = Buses},
        {.name = "list",
         .flags = kYesFlag,
         .synopsis = "list",
         .summary = "list the Video4Linux capture nodes, their inputs and standards",
         .run = List},
        {.name = "use",
         .operands = {kBusOperand},
         .optional = 1,
         .flags = kForceFlag | kYesFlag,
         .noBus = "the bus as its operand, not as -b",
         .synopsis = "use [-f] [BUS]",
         .summary = "choose the bus for every program of yours, kept by a name that\n"
                    "lasts; alone, say which; -f keeps one not plugged in now",
         .run = Use},
        {.name = "help",
         .synopsis = "help",
         .summary = "print this text",
         .info = Invocation::Info::kHelp},
    }};
    return kCommands;
}

const Command* FindCommand(std::string_view name) {
    // The loop must go by reference: the address returned is that of the table's own entry, where
    // a copy's would dangle.
    for (const Command& command : Commands()) {
        // This compares the characters, case included, so "Get" is not found although operand
        // choices are matched in any case.
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

std::string UsageText() {
    std::string text = kUsageHead;
    for (const Command& command : Commands()) {
        std::string synopsis = command.synopsis;
        // resize pads a short synopsis with blanks, and the max keeps it from cutting a long one.
        // "get REG" (7) gains 13; "scan [-y] [-q] [BUS]" fills all 20. A longer one would stay
        // whole and push its summary to the right.
        synopsis.resize(std::max(synopsis.size(), kSynopsisWidth), ' ');
        // 2 + 20 + 1 = 23 blanks, the column where a summary begins.
        const std::string indent(2 + kSynopsisWidth + 1, ' ');
        text += "  " + synopsis + " ";
        for (const char* c = command.summary; *c != '\0'; ++c) {
            text += *c;
            if (*c == '\n') {
                text += indent;
            }
        }
        text += '\n';
    }
    // The bus forms as the library knows them, in the column of the text.
    text += "Options:\n  -b BUS         the bus: ";
    for (const char c : common::kBusArgumentWords) {
        text += c;
        if (c == '\n') {
            // 17 is the column where the text after "-b BUS" begins, the same as in kUsageOptions;
            // the two must change together.
            text += std::string(17, ' ');
        }
    }
    // kUsageOptions begins with a blank and a bracket that carry on the last line of the bus
    // words, so no newline is put between them.
    return text + kUsageOptions + "Environment: CARDI2C_BUS (" +
           std::string(common::kBusFormWords) + "), CARDI2C_SHM.\n";
}

}  // namespace cardi2c_tool

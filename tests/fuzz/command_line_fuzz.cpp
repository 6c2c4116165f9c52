// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// cardi2c's command line, any words: the reading of options, commands,
// operands and numbers against the table of commands, and of -b against
// the system's adapters. A line is either well formed, with a command of
// the table and operands as it says, or refused with one line that says
// why; nothing else.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cardi2c/tool/buses.h"
#include "cardi2c/tool/command_line.h"
#include "cardi2c/tool/commands.h"

namespace {

using cardi2c_tool::Invocation;

bool OneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == std::string::npos;
}

// The operands of a well-formed line are as the command's entry says.
void CheckOperands(const cardi2c_tool::ParsedLine& parsed) {
    const cardi2c_tool::Command& command = *parsed.command;
    const Invocation& call = parsed.invocation;
    const std::size_t most = command.operands.size();
    if (call.operands.size() > most || call.operands.size() + command.optional < most) {
        std::abort();
    }
    std::size_t number = 0;
    for (std::size_t i = 0; i < call.operands.size(); ++i) {
        const cardi2c_tool::Operand& operand = command.operands[i];
        if (!operand.number) {
            continue;
        }
        if (number >= call.numbers.size()) {
            std::abort();
        }
        const long long value = call.numbers[number++];
        if (value < operand.low || value > operand.high) {
            std::abort();
        }
    }
    if (number != call.numbers.size()) {
        std::abort();
    }
    const unsigned given =
        (call.bus ? cardi2c_tool::kBusFlag : 0U) | (call.force ? cardi2c_tool::kForceFlag : 0U) |
        (call.yes ? cardi2c_tool::kYesFlag : 0U) | (call.quick ? cardi2c_tool::kQuickFlag : 0U);
    if ((given & ~command.flags) != 0) {
        std::abort();  // an option that the command does not take
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The words, apart at NUL as the kernel hands them over; at most 16.
    std::vector<std::string> arguments;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at <= input.size() && arguments.size() < 16;) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        arguments.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }
    const cardi2c_tool::ParsedLine parsed = cardi2c_tool::ParseCommandLine(arguments);
    const Invocation& call = parsed.invocation;
    if (call.info != Invocation::Info::kNone) {
        return 0;  // help or version: nothing else is read
    }
    if (!parsed.error.empty()) {
        if (!OneLine(parsed.error)) {
            std::abort();
        }
        return 0;
    }
    if (parsed.command == nullptr || call.command != parsed.command->name) {
        std::abort();
    }
    CheckOperands(parsed);

    // -b, and a bus operand, against adapters that the input also names.
    const std::vector<cardi2c_tool::Adapter> adapters = {
        {0, "SMBus I801 adapter at f000"}, {1, arguments.back()}, {12, "bt878 #0 [sw]"}};
    for (const std::string* given : {call.bus ? &*call.bus : nullptr,
                                     call.operands.empty() ? nullptr : &call.operands.back()}) {
        if (given == nullptr) {
            continue;
        }
        const cardi2c_tool::ResolvedBus bus = cardi2c_tool::ResolveBus(*given, adapters);
        if (bus.bus.empty() == bus.error.empty() || (!bus.error.empty() && !OneLine(bus.error))) {
            std::abort();
        }
    }
    return 0;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// cardi2c: look at and drive the card's bus library from a shell. The
// commands are those of the table in commands.cpp.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardi2c.h"
#include "cardi2c/tool/command_line.h"
#include "cardi2c/tool/commands.h"
#include "cardi2c/tool/messages.h"
#include "cardi2c_admin.h"

#ifndef NORMFLIP_VERSION
#error "the build sets NORMFLIP_VERSION"
#endif

namespace {

using cardi2c_tool::Invocation;

int Run(const std::vector<std::string>& arguments) {
    const cardi2c_tool::ParsedLine parsed = cardi2c_tool::ParseCommandLine(arguments);
    const Invocation& call = parsed.invocation;
    if (call.info == Invocation::Info::kHelp) {
        std::fputs(cardi2c_tool::UsageText().c_str(), stdout);
        return 0;
    }
    if (call.info == Invocation::Info::kVersion) {
        std::printf("cardi2c %s (shared block version %d)\n", NORMFLIP_VERSION, CARDI2C_VERSION);
        return 0;
    }
    if (!parsed.error.empty()) {
        return cardi2c_tool::UsageError(parsed.error);
    }
    const cardi2c_tool::Command& command = *parsed.command;
    std::string bus;
    if (command.bus != nullptr) {
        const cardi2c_tool::ResolvedBus chosen = command.bus(call);
        if (!chosen.error.empty()) {
            return cardi2c_tool::UsageError(chosen.error);
        }
        bus = chosen.bus;
        // -f: the library reads it when it is first used, as it does the bus.
        if (call.force) {
            setenv("CARDI2C_FORCE", "1", 1);
        }
        // The library takes its bus at its first use: this is the first, and
        // the bus given here wins over CARDI2C_BUS and the settings.
        if (call.bus && cardi2c_select_bus(bus.c_str()) != 0) {
            std::fputs("cardi2c: the bus library was in use before its bus was chosen\n", stderr);
            return 1;
        }
    }
    return command.run(call, bus);
}

// What could not be written to standard output is a failure of the
// command, as in every tool of the system: a full disk, a closed pipe.
int Finish(int exitCode) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "cardi2c: cannot write the output: %s\n",
                     error != 0 ? std::strerror(error) : "write error");
        return exitCode == 0 ? 1 : exitCode;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // A line at a time wherever the output goes, so that its lines and
    // those of standard error keep the order they were written in where
    // both reach one place (the watcher's journal, a log, 2>&1).
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return Finish(Run(std::vector<std::string>(argv + 1, argv + argc)));
}

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/bus_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cardi2c/tool/messages.h"
#include "cardi2c_admin.h"
#include "common/bus_choice.h"
#include "common/decoder.h"
#include "common/escaped.h"
#include "common/profile_file.h"

namespace cardi2c_tool {

namespace {

ResolvedBus UsageFault(std::string error) {
    return {{}, std::move(error), true};
}

}  // namespace

ResolvedBus ChosenBus(const Invocation& call) {
    if (call.bus) {
        return ResolveBus(*call.bus, ListAdapters("/sys"));
    }
    return {common::ChooseBus().Bus, {}};
}

ResolvedBus ScanBus(const Invocation& call) {
    if (call.bus && !call.operands.empty()) {
        return UsageFault("scan: give the bus once, as -b BUS or as the operand");
    }
    Invocation named = call;
    if (!call.operands.empty()) {
        named.bus = call.operands.front();
    }
    if (!named.bus && !IsI2cDevice(common::ChooseBus().Bus)) {
        return UsageFault("scan: no i2c bus given (-b BUS; 'cardi2c buses' lists them)");
    }
    const ResolvedBus resolved = ChosenBus(named);
    if (resolved.error.empty() && !IsI2cDevice(resolved.bus)) {
        return UsageFault("scan: " + resolved.bus +
                          " is no i2c bus; scan probes i2c adapters (/dev/i2c-N)");
    }
    return resolved;
}

int List(const Invocation& /*call*/, const std::string& /*bus*/) {
    char list[8192];
    if (cardi2c_list_video(list, sizeof list) == 0) {
        std::fputs("cardi2c: no video devices (/dev/video*)\n", stderr);
        return 1;
    }
    std::fputs(list, stdout);
    // What to do with what was found: the first capture node, as the setting.
    const char* tab = std::strchr(list, '\t');
    if (tab != nullptr && std::strncmp(list, "/dev/", 5) == 0) {
        std::printf("To drive it from every program: cardi2c use v4l2:%.*s\n",
                    static_cast<int>(tab - list), list);
    }
    return 0;
}

int Buses(const Invocation& /*call*/, const std::string& /*bus*/) {
    std::printf("sim\tthe simulated card: a decoder at 0x88\n");
    for (const Adapter& adapter : ListAdapters("/sys")) {
        const std::string device = "/dev/i2c-" + std::to_string(adapter.number);
        std::printf("i2c-%d\t%s\t%s\n", adapter.number, common::Escaped(adapter.name).c_str(),
                    access(device.c_str(), F_OK) == 0
                        ? device.c_str()
                        : ("no " + device + ": load i2c-dev (modprobe i2c-dev)").c_str());
    }
    char list[8192];
    if (cardi2c_list_video(list, sizeof list) > 0) {
        for (const char* line = list; *line != '\0';) {
            const char* end = std::strchr(line, '\n');
            const std::size_t length =
                end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
            std::printf("v4l2:%.*s\n", static_cast<int>(length), line);
            line += length + (end != nullptr ? 1 : 0);
        }
    }
    return 0;
}

int Scan(const Invocation& call, const std::string& device) {
    const bool quick = call.quick;
    if (!call.yes &&
        !Confirmed(quick ? "This sends an SMBus quick write to every address from 0x08 to 0x77 "
                           "on " +
                               device +
                               ".\nSome chips take it for a write: scan only the bus of "
                               "your TV card."
                         : "This reads one byte from every address from 0x08 to 0x77 on " + device +
                               ".\nReading can confuse some I2C devices: scan only the bus of "
                               "your TV card.",
                   "scan")) {
        return 1;
    }
    char table[1024];
    const int error = quick ? cardi2c_scan_quick(device.c_str(), table, sizeof table)
                            : cardi2c_scan(device.c_str(), table, sizeof table);
    if (error == CARDI2C_STATUS_UNSUPPORTED) {
        std::fprintf(stderr, "cardi2c: cannot scan %s: the adapter has no %s\n", device.c_str(),
                     quick ? "SMBus quick write (try without -q)"
                           : "read-only probe (neither SMBus receive byte nor plain I2C; "
                             "-q probes with quick writes)");
        return 1;
    }
    if (error != 0) {
        std::fprintf(stderr, "cardi2c: cannot scan %s: %s\n", device.c_str(), std::strerror(error));
        if (error == EACCES || error == EPERM) {
            std::fputs(
                "cardi2c: add your user to group i2c, which i2c-tools' udev rule gives the "
                "i2c-dev nodes (sudo usermod -aG i2c $USER), and log in again; without "
                "i2c-tools, see PERMISSIONS in cardi2c(1)\n",
                stderr);
        }
        return 1;
    }
    std::fputs(table, stdout);
    char decoder[8];
    std::snprintf(decoder, sizeof decoder, " %02x", common::DecoderAddress >> 1);
    if (std::strstr(table, decoder) != nullptr) {
        std::printf("The decoder answers at%s: cardi2c use %s\n", decoder, device.c_str());
    }
    return 0;
}

int Use(const Invocation& call, const std::string& /*bus*/) {
    if (call.operands.empty()) {
        const common::BusChoice choice = common::ChooseBus();
        std::printf("%s (from %s)\n", choice.Bus.c_str(), choice.Source.c_str());
        return 0;
    }
    const ResolvedBus resolved = ResolveBus(call.operands.front(), ListAdapters("/sys"));
    if (!resolved.error.empty()) {
        return UsageError(resolved.error);
    }
    // Kept in the user's settings file, in the library's form of the bus.
    const std::filesystem::path file = common::UserBusFile();
    try {
        const common::Profiles directory(file.parent_path());
        common::ProfileFile(directory, file.filename().string())
            .WriteString(base::String::FromBytes(common::kBusSection),
                         base::String::FromBytes(common::kBusKey),
                         base::String::FromBytes(resolved.bus));
    } catch (const common::ProfileWriteError&) {
        std::fprintf(stderr, "cardi2c: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s is the bus of every program of yours from now on (%s)\n", resolved.bus.c_str(),
                file.c_str());
    if (const char* variable = std::getenv("CARDI2C_BUS"); variable != nullptr && *variable) {
        std::fprintf(stderr, "cardi2c: CARDI2C_BUS=%s still wins where it is set\n", variable);
    }
    return 0;
}

}  // namespace cardi2c_tool

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/bus_commands.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The kernel's numbers of the kinds of device node.
constexpr unsigned kI2cDevMajor = 89;
constexpr unsigned kVideoMajor = 81;

// The lasting form of a bus (i2c:NAME, a /dev/v4l link), and the note of
// why it has none where it keeps its number.
struct Lasting {
    std::string bus;
    std::string note;
};

Lasting LastingForm(const std::string& bus) {
    char stable[1024];
    char note[1024];
    if (cardi2c_stable_bus(bus.c_str(), stable, sizeof stable, note, sizeof note) != 0) {
        return {bus, {}};
    }
    return {stable, note};
}

// Why no program could drive what `use` was given, from what the node is;
// empty where it may be a card (whether it is there, the library says).
std::string Refusal(const std::string& bus) {
    const bool video = bus.starts_with("v4l2:");
    if (!video && !bus.starts_with("/")) {
        return {};
    }
    const std::string path = video ? bus.substr(5) : bus;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return {};  // absent: not plugged in, or never a card at all
    }
    if (!S_ISCHR(status.st_mode)) {
        return path + " is no device node: " +
               (video ? "a video device is /dev/videoN ('cardi2c list' shows them)"
                      : "an i2c bus is /dev/i2c-N ('cardi2c buses' lists them)");
    }
    const unsigned major = ::major(status.st_rdev);
    if (!video && major == kVideoMajor) {
        return path + " is a video node: give it as v4l2:" + path;
    }
    if (!video && major != kI2cDevMajor) {
        return path + " is no i2c-dev node ('cardi2c buses' lists them)";
    }
    if (video && major != kVideoMajor) {
        return path + " is no Video4Linux node ('cardi2c list' shows them)";
    }
    return {};
}

// What `bus` reaches now: 0 with the node, else the status with the
// library's words of why not.
int Reach(const std::string& bus, std::string& result) {
    char words[2048];
    const int status = cardi2c_check_bus(bus.c_str(), words, sizeof words);
    result = words;
    return status;
}

bool IsAbsence(int status) {
    return status == CARDI2C_STATUS_NOT_PLUGGED_IN || status == ENOENT || status == ENODEV;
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
        return UsageFault("scan: " + common::Escaped(resolved.bus) +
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
    // Each node with its lasting name last, so that two cards of one make
    // differ in a name that outlives their numbers too; then what to do
    // with the first capture node that could be opened, as the setting.
    std::string use;
    for (const char* line = list; *line != '\0';) {
        const char* tab = std::strchr(line, '\t');
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) {
            std::fputs(line, stdout);
            break;
        }
        std::fwrite(line, 1, static_cast<std::size_t>(end - line), stdout);
        if (tab != nullptr && tab < end && tab[1] != '(') {
            const Lasting lasting = LastingForm("v4l2:" + std::string(line, tab));
            std::printf("\t%s", lasting.bus.c_str());
            if (use.empty()) {
                use = lasting.bus;
            }
        }
        std::putchar('\n');
        line = end + 1;
    }
    if (!use.empty()) {
        std::printf("To drive it from every program: cardi2c use %s\n", use.c_str());
    }
    return 0;
}

int Buses(const Invocation& /*call*/, const std::string& /*bus*/) {
    std::printf("sim\tthe simulated card: a decoder at 0x88\n");
    for (const Adapter& adapter : ListAdapters("/sys")) {
        const std::string device = "/dev/i2c-" + std::to_string(adapter.number);
        const Lasting lasting = LastingForm(device);
        std::printf("i2c-%d\t%s\t%s\t%s\n", adapter.number, common::Escaped(adapter.name).c_str(),
                    access(device.c_str(), F_OK) == 0
                        ? device.c_str()
                        : ("no " + device + ": load i2c-dev (modprobe i2c-dev)").c_str(),
                    lasting.note.empty() ? common::Escaped(lasting.bus).c_str()
                                         : "its name is no lasting one: another has it");
    }
    char list[8192];
    if (cardi2c_list_video(list, sizeof list) > 0) {
        for (const char* line = list; *line != '\0';) {
            const char* end = std::strchr(line, '\n');
            const std::size_t length =
                end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
            const std::string entry(line, length);
            const std::size_t tab = entry.find('\t');
            const Lasting lasting = LastingForm("v4l2:" + entry.substr(0, tab));
            std::printf("v4l2:%s%s\n", entry.c_str(),
                        tab == std::string::npos || entry[tab + 1] == '(' || lasting.note.size()
                            ? ""
                            : ("\t" + lasting.bus).c_str());
            line += length + (end != nullptr ? 1 : 0);
        }
    }
    return 0;
}

int Scan(const Invocation& call, const std::string& bus) {
    const bool quick = call.quick;
    // Asked only about a bus that is there, and scanned at the node it is now.
    std::string device;
    if (Reach(bus, device) != 0) {
        std::fprintf(stderr, "cardi2c: cannot scan: %s\n", device.c_str());
        return 1;
    }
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
        const Lasting lasting = LastingForm(device);
        std::printf("The decoder answers at%s: cardi2c use %s\n", decoder,
                    lasting.bus.starts_with("i2c:") ? ("\"" + lasting.bus.substr(4) + "\"").c_str()
                                                    : lasting.bus.c_str());
    }
    return 0;
}

int Use(const Invocation& call, const std::string& /*bus*/) {
    if (call.operands.empty()) {
        const common::BusChoice choice = common::ChooseBus();
        std::string now;
        if (choice.Bus != "sim") {
            std::string reached;
            now = Reach(choice.Bus, reached) == 0 ? ", now " + reached : "; " + reached;
        }
        std::printf("%s (from %s)%s\n", common::Escaped(choice.Bus).c_str(), choice.Source.c_str(),
                    now.c_str());
        return 0;
    }
    const ResolvedBus resolved = ResolveBus(call.operands.front(), ListAdapters("/sys"));
    if (!resolved.error.empty()) {
        return UsageError(resolved.error);
    }
    // Only what a program could drive is kept: an i2c-dev node or adapter,
    // a video capture node; -f keeps one that is not plugged in now.
    if (const std::string refusal = Refusal(resolved.bus); !refusal.empty()) {
        std::fprintf(stderr, "cardi2c: %s\n", refusal.c_str());
        return 1;
    }
    std::string reached;
    const int status = Reach(resolved.bus, reached);
    if (status != 0 && !(call.force && IsAbsence(status))) {
        std::fprintf(stderr, "cardi2c: %s\n", reached.c_str());
        if (IsAbsence(status)) {
            std::fputs(
                "cardi2c: 'cardi2c use -f BUS' keeps it all the same, for a card that is "
                "plugged in later\n",
                stderr);
        }
        return 1;
    }
    // Kept in the user's settings file in its lasting form: the adapter's
    // name, the video device's link, so that it stays the card's.
    const Lasting lasting = status == 0 ? LastingForm(resolved.bus) : Lasting{resolved.bus, {}};
    const std::filesystem::path file = common::UserBusFile();
    try {
        const common::Profiles directory(file.parent_path());
        common::ProfileFile(directory, file.filename().string())
            .WriteString(base::String::FromBytes(common::kBusSection),
                         base::String::FromBytes(common::kBusKey),
                         base::String::FromBytes(lasting.bus));
    } catch (const common::ProfileWriteError&) {
        std::fprintf(stderr, "cardi2c: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s is the bus of every program of yours from now on (%s)\n",
                common::Escaped(lasting.bus).c_str(), file.c_str());
    if (resolved.bus == "sim") {
        // nothing to reach
    } else if (status == 0) {
        std::printf("It is %s now.\n", reached.c_str());
    } else {
        std::printf("It is not plugged in now.\n");
    }
    if (!lasting.note.empty()) {
        std::fprintf(stderr, "cardi2c: note: %s\n", lasting.note.c_str());
    }
    if (const char* variable = std::getenv("CARDI2C_BUS"); variable != nullptr && *variable) {
        std::fprintf(stderr, "cardi2c: CARDI2C_BUS=%s still wins where it is set\n",
                     common::Escaped(variable).c_str());
    }
    return 0;
}

}  // namespace cardi2c_tool

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// cardi2c: look at and drive the card's bus library from a shell.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cardi2c.h"
#include "cardi2c/tool/buses.h"
#include "cardi2c/tool/command_line.h"
#include "cardi2c/tool/registers.h"
#include "cardi2c_admin.h"
#include "common/bus_choice.h"
#include "common/decoder.h"
#include "common/escaped.h"
#include "common/profile_file.h"

#ifndef NORMFLIP_VERSION
#error "the build sets NORMFLIP_VERSION"
#endif

namespace {

using cardi2c_tool::Invocation;

constexpr const char* kUsage =
    "usage: cardi2c COMMAND [-b BUS] [-f] [-y] [ARGUMENTS]\n"
    "  get REG              read a register of the decoder at 0x88\n"
    "  set [-y] REG VALUE   write a register of the decoder, then read it back\n"
    "  dump [-y]            print all 256 registers of the decoder\n"
    "  poke REG VALUE       set a register of the simulated decoder directly\n"
    "  rules                list the shared rule table\n"
    "  version N            set the shared block's version\n"
    "  fail STATUS [COUNT]  make the next COUNT transfers (default 1) fail; fail 0 clears\n"
    "  apply                load the persistent rules of busrules.ini and apply them\n"
    "  reset                as at boot: version 2, decoder at power-on, persistent rules only\n"
    "  scan [-y] [-q] [BUS] list the addresses that answer on an i2c bus (read-only;\n"
    "                       -q probes with SMBus quick writes instead of reads)\n"
    "  buses                list the buses: the simulated card, i2c adapters, video nodes\n"
    "  list                 list the Video4Linux capture nodes, their inputs and standards\n"
    "  use [BUS]            choose the bus for every program of yours; alone, say which\n"
    "  help                 print this text\n"
    "Options:\n"
    "  -b BUS         the bus: sim, an i2c bus number or adapter name, /dev/i2c-N or\n"
    "                 v4l2:/dev/videoN (without it CARDI2C_BUS, else sim)\n"
    "  -f             claim the decoder even where a kernel driver holds it\n"
    "  -y             do not ask before set, dump or scan on a hardware bus\n"
    "  -h, --help     print this text\n"
    "  -V, --version  print the version\n"
    "Numbers are decimal or 0x-hexadecimal; a leading zero does not mean octal.\n"
    "Environment: CARDI2C_BUS (sim, /dev/i2c-N or v4l2:/dev/videoN), CARDI2C_SHM.\n";

constexpr std::uint16_t kDecoder = common::DecoderAddress;
constexpr int kUsageError = 2;

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "cardi2c: %s\nRun 'cardi2c help' for the usage.\n", reason.c_str());
    return kUsageError;
}

// The status in words: the library's own numbers, or the system's error.
std::string StatusText(std::uint16_t status) {
    switch (status) {
        case CARDI2C_STATUS_BAD_REQUEST:
            return "a request whose counts and buffers do not fit";
        case CARDI2C_STATUS_NO_BACKEND:
            return "CARDI2C_BUS names no bus";
        case CARDI2C_STATUS_STANDARD_NOT_TAKEN:
            return "the driver did not take the standard";
        case CARDI2C_STATUS_LIBRARY_FAULT:
            return "the bus library failed (out of memory?)";
        case CARDI2C_STATUS_UNSUPPORTED:
            return "the adapter cannot carry such a transfer";
        case CARDI2C_STATUS_NOT_CAPTURE:
            return "the video device does not capture video";
        case CARDI2C_STATUS_NO_SUCH_STANDARD:
            return "register 0x01 names no standard (3 PAL, 6 SECAM)";
        default:
            return std::strerror(status);
    }
}

// The kernel driver that holds the decoder's address on an i2c-dev bus, as
// sysfs names it; empty when none does or it cannot be told.
std::string DriverHolding(const std::string& bus) {
    const std::size_t dash = bus.rfind('-');
    if (!bus.starts_with("/dev/i2c-") || dash == std::string::npos) {
        return {};
    }
    char link[64];
    std::snprintf(link, sizeof link, "/sys/bus/i2c/devices/%s-%04x/driver",
                  bus.substr(dash + 1).c_str(), common::DecoderAddress >> 1);
    std::error_code error;
    const std::filesystem::path driver = std::filesystem::read_symlink(link, error);
    return error ? std::string() : driver.filename().string();
}

// A line that says what else to do, beyond the fixed hints.
std::string MoreHint(const std::string& bus, std::uint16_t status) {
    const bool video = bus.starts_with("v4l2:");
    if (!video && status == EBUSY) {
        const std::string driver = DriverHolding(bus);
        return (driver.empty() ? "a kernel driver" : "the kernel driver " + driver) +
               " holds the decoder at 0x44; use its video device (-b v4l2:/dev/videoN, or "
               "cardi2c use v4l2:/dev/videoN), or claim it all the same with -f if you know "
               "the driver leaves it alone";
    }
    if (video && (status == ENODATA || status == EINVAL)) {
        char inputs[1024];
        const std::string device = bus.substr(5);
        if (cardi2c_video_inputs(device.c_str(), inputs, sizeof inputs) == 0) {
            return std::string(inputs) + "; choose one with standards: v4l2-ctl -d " + device +
                   " --set-input N";
        }
    }
    return {};
}

// What a user can do about a failure on a real bus.
const char* Hint(const std::string& bus, std::uint16_t status) {
    const bool video = bus.starts_with("v4l2:");
    switch (status) {
        case ENOENT:
        case ENODEV:
            return video ? "there is no such video device; 'cardi2c buses' shows them"
                         : "there is no such bus device; load i2c-dev (modprobe i2c-dev) and "
                           "find the card's bus with 'cardi2c buses'";
        case EACCES:
        case EPERM:
            return video ? "permission denied; add your user to the video group "
                           "(sudo usermod -aG video $USER) and log in again"
                         : "permission denied; add your user to the group that owns the device, "
                           "for example with the udev rule of cardi2c(1), PERMISSIONS";
        case ENXIO:
        case EREMOTEIO:
        case ETIMEDOUT:
            return video ? nullptr
                         : "no device answers at 0x88 on this bus; find the card's bus with "
                           "'cardi2c scan -b BUS'";
        case EBUSY:
            return video ? "the device is busy: another program is streaming from it; stop it, "
                           "or change the standard there"
                         : nullptr;  // MoreHint names the driver
        case EINVAL:
            return video ? "the device's current input has no such standard" : nullptr;
        case ENODATA:
            return video ? "the current input has no video standard (a digital input?)" : nullptr;
        case ENOTTY:
            return video ? "the device has no standard support on this input"
                         : "this is not an I2C bus device";
        case CARDI2C_STATUS_STANDARD_NOT_TAKEN:
            return "the driver chose another standard; 'cardi2c list' shows which";
        case CARDI2C_STATUS_UNSUPPORTED:
            return "this adapter speaks SMBus only and has no such transaction; the card's "
                   "decoder is probably on another bus ('cardi2c scan -b BUS')";
        case CARDI2C_STATUS_NOT_CAPTURE:
            return "this node is not a capture device (an output or metadata node?); "
                   "'cardi2c list' shows the capture nodes";
        default:
            return nullptr;
    }
}

bool Simulated() {
    return std::strcmp(cardi2c_bus_name(), "sim") == 0;
}

// One transaction's status, and whether it is one that 'cardi2c fail' asked
// for: that is a number of the user's, no error of the system's.
struct Outcome {
    std::uint16_t status;
    bool injected;
};

Outcome Transfer(BusRequest& request) {
    // Under the block's lock nothing else takes the failure between the
    // look and the transfer.
    const bool locked = cardi2c_lock_block() == 0;
    std::uint16_t pending = 0;
    const bool failurePending = locked && cardi2c_pending_failures(&pending) > 0;
    I2CACCESS(&request);
    if (locked) {
        cardi2c_unlock_block();
    }
    return {request.Status, failurePending && request.Status == pending};
}

int TransferFailed(const Outcome& outcome) {
    if (outcome.injected) {
        std::fprintf(stderr,
                     "cardi2c: transfer failed with status %u%s, as 'cardi2c fail' asked; "
                     "'cardi2c fail 0' clears it\n",
                     outcome.status, Simulated() ? " (simulated card)" : "");
        return 1;
    }
    std::fprintf(stderr, "cardi2c: transfer failed with status %u (%s)%s\n", outcome.status,
                 StatusText(outcome.status).c_str(), Simulated() ? " (simulated card)" : "");
    const std::string bus = cardi2c_bus_name();
    if (bus != "sim") {
        if (const char* hint = Hint(bus, outcome.status)) {
            std::fprintf(stderr, "cardi2c: %s: %s\n", bus.c_str(), hint);
        }
        if (const std::string more = MoreHint(bus, outcome.status); !more.empty()) {
            std::fprintf(stderr, "cardi2c: %s: %s\n", bus.c_str(), more.c_str());
        }
    }
    return 1;
}

// Asks before a command touches a hardware bus; only a person at a
// terminal can answer, anything else needs -y.
bool Confirmed(const std::string& warning, const char* what) {
    if (isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr,
                     "cardi2c: %s\ncardi2c: standard input is not a terminal: give -y to %s "
                     "without being asked\n",
                     warning.c_str(), what);
        return false;
    }
    std::fprintf(stderr, "WARNING! %s\nContinue? [Y/n] ", warning.c_str());
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr ||
        (answer[0] != '\n' && answer[0] != 'y' && answer[0] != 'Y')) {
        std::fputs("Aborting on user request.\n", stderr);
        return false;
    }
    return true;
}

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

std::string DecoderOn(const std::string& bus) {
    return "the device at 0x88 (7-bit address 0x44) on " + bus;
}

int List() {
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

int Buses() {
    std::printf("sim\tthe simulated card: a decoder at 0x88\n");
    for (const cardi2c_tool::Adapter& adapter : cardi2c_tool::ListAdapters("/sys")) {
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

int Scan(const std::string& device, bool confirmed, bool quick) {
    if (!confirmed &&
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
                "cardi2c: add your user to the group that owns the device, for example "
                "with the udev rule of cardi2c(1), PERMISSIONS\n",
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

// `use`: the bus in use and where it was chosen; `use BUS`: the choice
// kept in the user's settings file, for every program of the user's, in
// the library's form of the bus.
int Use(const std::optional<std::string>& bus) {
    if (!bus) {
        const common::BusChoice choice = common::ChooseBus();
        std::printf("%s (from %s)\n", choice.Bus.c_str(), choice.Source.c_str());
        return 0;
    }
    const std::filesystem::path file = common::UserBusFile();
    try {
        const common::Profiles directory(file.parent_path());
        common::ProfileFile(directory, file.filename().string())
            .WriteString(base::String::FromBytes(common::kBusSection),
                         base::String::FromBytes(common::kBusKey), base::String::FromBytes(*bus));
    } catch (const common::ProfileWriteError&) {
        std::fprintf(stderr, "cardi2c: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s is the bus of every program of yours from now on (%s)\n", bus->c_str(),
                file.c_str());
    if (const char* variable = std::getenv("CARDI2C_BUS"); variable != nullptr && *variable) {
        std::fprintf(stderr, "cardi2c: CARDI2C_BUS=%s still wins where it is set\n", variable);
    }
    return 0;
}

int NoBlock() {
    std::fputs("cardi2c: the library has no shared block (CARDI2C_SHM)\n", stderr);
    return 1;
}

// The simulated card lives in the shared block; without one, this process
// would have a decoder of its own that nobody else ever sees.
bool PrivateDecoder() {
    return Simulated() && *cardi2c_shared_name() == '\0';
}

void SayPrivateDecoder() {
    if (PrivateDecoder()) {
        std::fputs(
            "cardi2c: without a shared block (CARDI2C_SHM=none) this is a "
            "simulated decoder of this command's own, at power-on\n",
            stderr);
    }
}

int NoLastingEffect() {
    std::fputs(
        "cardi2c: the simulated card lives in the shared block, and the library has none "
        "(CARDI2C_SHM=none): the change would not outlive this command\n",
        stderr);
    return 1;
}

std::optional<std::uint8_t> Read(std::uint8_t reg, Outcome& outcome) {
    std::uint8_t value = 0;
    BusRequest request{0, kDecoder, 0, 1, 1, &reg, &value};
    outcome = Transfer(request);
    return outcome.status == 0 ? std::optional(value) : std::nullopt;
}

int Get(std::uint8_t reg) {
    SayPrivateDecoder();
    Outcome outcome{};
    const std::optional<std::uint8_t> value = Read(reg, outcome);
    if (!value) {
        return TransferFailed(outcome);
    }
    // On a terminal, what was read says where it came from; scripts get the number alone.
    std::printf("0x%02x%s\n", *value,
                Simulated() && isatty(STDOUT_FILENO) ? " (simulated card)" : "");
    return 0;
}

int Dump(const std::string& bus, bool confirmed) {
    if (cardi2c_tool::IsHardware(bus) && !confirmed &&
        !Confirmed("This reads all 256 registers of " + DecoderOn(bus) +
                       ".\nReading can confuse some I2C devices.",
                   "dump")) {
        return 1;
    }
    SayPrivateDecoder();
    std::array<std::optional<std::uint8_t>, 256> registers;
    std::optional<Outcome> failure;
    int failed = 0;
    // One hold of the lock: the grid is one moment of the decoder.
    const bool locked = cardi2c_lock_block() == 0;
    for (int reg = 0; reg < 256; ++reg) {
        Outcome outcome{};
        registers[static_cast<std::size_t>(reg)] = Read(static_cast<std::uint8_t>(reg), outcome);
        if (outcome.status != 0) {
            ++failed;
            failure = failure.value_or(outcome);
        }
    }
    if (locked) {
        cardi2c_unlock_block();
    }
    if (failed == 256) {
        return TransferFailed(*failure);
    }
    std::fputs(cardi2c_tool::DumpTable(registers).c_str(), stdout);
    if (failure) {
        std::fprintf(stderr, "cardi2c: %d register%s could not be read (XX)\n", failed,
                     failed == 1 ? "" : "s");
        return TransferFailed(*failure);
    }
    return 0;
}

// Writes, then reads the register back, as i2cset -r does: a watch rule may
// have made the byte another, and a device may not keep what it was given.
int Set(const std::string& bus, bool confirmed, std::uint8_t reg, std::uint8_t value) {
    if (cardi2c_tool::IsHardware(bus) && !confirmed &&
        !Confirmed("This writes " + Hex(value) + " to register " + Hex(reg) + " of " +
                       DecoderOn(bus) +
                       ".\nA write to the wrong device or register can upset the device.",
                   "set")) {
        return 1;
    }
    // The write, the look back and the look at the rules see one table.
    const bool locked = cardi2c_lock_block() == 0;
    struct Unlock {
        bool locked;
        ~Unlock() {
            if (locked) {
                cardi2c_unlock_block();
            }
        }
    } unlock{locked};
    const std::uint8_t bytes[2] = {reg, value};
    BusRequest request{0, kDecoder, 0, 2, 0, bytes, nullptr};
    if (const Outcome outcome = Transfer(request); outcome.status != 0) {
        return TransferFailed(outcome);
    }
    Outcome outcome{};
    const std::optional<std::uint8_t> back = Read(reg, outcome);
    if (!back) {
        std::fprintf(stderr, "cardi2c: wrote %s to register %s, but could not read it back\n",
                     Hex(value).c_str(), Hex(reg).c_str());
        return TransferFailed(outcome);
    }
    if (*back == value) {
        return 0;
    }
    SharedBlock* block = locked ? TORVA_GETSHAREDPTR() : nullptr;
    const cardi2c_tool::Rewrite rewrite =
        block != nullptr ? cardi2c_tool::RewriteByRules(*block, kDecoder, reg, value)
                         : cardi2c_tool::Rewrite{value, {}};
    if (!rewrite.rules.empty() && rewrite.value == *back) {
        std::string names;
        for (const std::string& name : rewrite.rules) {
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        }
        std::fprintf(stderr,
                     "cardi2c: warning: register %s reads back %s, not %s: the watch rule%s %s "
                     "changed the write ('cardi2c rules' lists them)\n",
                     Hex(reg).c_str(), Hex(*back).c_str(), Hex(value).c_str(),
                     rewrite.rules.size() == 1 ? "" : "s", names.c_str());
        return 0;
    }
    std::fprintf(stderr,
                 "cardi2c: register %s reads back %s, not %s as written, and no watch rule "
                 "explains it: the device did not keep the value\n",
                 Hex(reg).c_str(), Hex(*back).c_str(), Hex(value).c_str());
    return 1;
}

void PrintName(const SharedRule& rule) {
    const int length = rule.Name[0] > CARDI2C_RULE_NAME_MAX ? CARDI2C_RULE_NAME_MAX : rule.Name[0];
    const std::string name(reinterpret_cast<const char*>(rule.Name + 1),
                           static_cast<std::size_t>(length));
    std::printf("\"%s\"", common::Escaped(name).c_str());
}

int Rules() {
    const SharedBlock* block = TORVA_GETSHAREDPTR();
    if (block == nullptr) {
        return NoBlock();
    }
    // Other programs write this table: never trust its counts further than
    // the records really reach.
    const int capacity = CARDI2C_RULE_CAPACITY;
    int count = block->RuleCount < 0 ? 0 : block->RuleCount;
    if (count > capacity) {
        count = capacity;
    }
    std::printf("count %d\n", block->RuleCount);
    for (int k = 1; k <= count; ++k) {
        const SharedRule& rule = block->RuleTable[k - 1];
        std::printf("rule %d name ", k);
        PrintName(rule);
        std::printf(" port 0x%04X mask 0x%04X value 0x%04X\n", rule.WatchPort, rule.WatchMask,
                    rule.WatchValue);
        std::printf("  watch");
        for (int r = 0; r < 256; ++r) {
            if ((rule.WatchRegs[r / 8] >> (r % 8)) & 1) {
                std::printf(" 0x%02X", r);
            }
        }
        std::putchar('\n');
        const int entries =
            rule.EntryCount > CARDI2C_RULE_ENTRIES ? CARDI2C_RULE_ENTRIES : rule.EntryCount;
        for (int n = 1; n <= entries; ++n) {
            const RuleEntry& entry = rule.Entries[n - 1];
            std::printf("  entry %d 0x%04X 0x%04X 0x%04X 0x%04X\n", n, entry.RegA, entry.RegB,
                        entry.AndMask, entry.OrValue);
        }
    }
    return 0;
}

int SetVersion(long long version) {
    SharedBlock* block = TORVA_GETSHAREDPTR();
    if (block == nullptr) {
        return NoBlock();
    }
    // Any 32-bit pattern: 0x80000000 and above read back as negative.
    block->Version = static_cast<std::int32_t>(static_cast<std::uint32_t>(version));
    return 0;
}

// The operands as numbers, or the usage error of the first that is none.
struct Operands {
    std::vector<long long> values;
    std::string error;
};

Operands Numbers(const Invocation& call,
                 const std::vector<std::pair<long long, long long>>& ranges) {
    const cardi2c_tool::CommandShape* shape = cardi2c_tool::FindCommand(call.command);
    Operands operands;
    for (std::size_t i = 0; i < call.operands.size() && i < ranges.size(); ++i) {
        const cardi2c_tool::Number number = cardi2c_tool::ParseNumber(
            call.operands[i], shape->operands[i], ranges[i].first, ranges[i].second);
        if (!number.error.empty()) {
            operands.error = number.error;
            return operands;
        }
        operands.values.push_back(number.value);
    }
    return operands;
}

// The bus the command works on, in the library's form: -b's, else the one
// the library chooses itself (CARDI2C_BUS, the settings, the simulated
// card). Empty, having said why, when -b names none.
std::optional<std::string> ChooseBus(const Invocation& call, int& exitCode) {
    std::string bus;
    if (call.bus) {
        const cardi2c_tool::ResolvedBus resolved =
            cardi2c_tool::ResolveBus(*call.bus, cardi2c_tool::ListAdapters("/sys"));
        if (!resolved.error.empty()) {
            exitCode = UsageError(resolved.error);
            return std::nullopt;
        }
        bus = resolved.bus;
    } else {
        bus = common::ChooseBus().Bus;
    }
    return bus;
}

int Run(const std::vector<std::string>& arguments) {
    const cardi2c_tool::ParsedLine parsed = cardi2c_tool::ParseCommandLine(arguments);
    const Invocation& call = parsed.invocation;
    if (call.info == Invocation::Info::kHelp) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (call.info == Invocation::Info::kVersion) {
        std::printf("cardi2c %s (shared block version %d)\n", NORMFLIP_VERSION, CARDI2C_VERSION);
        return 0;
    }
    if (!parsed.error.empty()) {
        return UsageError(parsed.error);
    }
    const std::string& command = call.command;
    if (command == "buses") {
        return Buses();
    }
    if (command == "list") {
        return List();
    }
    if (command == "use") {
        if (call.operands.empty()) {
            return Use(std::nullopt);
        }
        const cardi2c_tool::ResolvedBus resolved =
            cardi2c_tool::ResolveBus(call.operands.front(), cardi2c_tool::ListAdapters("/sys"));
        if (!resolved.error.empty()) {
            return UsageError(resolved.error);
        }
        return Use(resolved.bus);
    }
    // Every number is checked before anything happens.
    Operands operands;
    if (command == "get") {
        operands = Numbers(call, {{0, 0xFF}});
    } else if (command == "set" || command == "poke") {
        operands = Numbers(call, {{0, 0xFF}, {0, 0xFF}});
    } else if (command == "version") {
        operands = Numbers(call, {{INT32_MIN, UINT32_MAX}});
    } else if (command == "fail") {
        operands = Numbers(call, {{0, 0xFFFF}, {0, UINT32_MAX}});
    }
    if (!operands.error.empty()) {
        return UsageError(operands.error);
    }
    int exitCode = 0;
    std::optional<std::string> bus;
    if (command == "scan") {
        // A scan names its bus: -b, the operand, or the chosen bus where
        // that is an i2c bus; it never probes one by default.
        if (call.bus && !call.operands.empty()) {
            return UsageError("scan: give the bus once, as -b BUS or as the operand");
        }
        Invocation named = call;
        if (!call.operands.empty()) {
            named.bus = call.operands.front();
        }
        if (!named.bus && !cardi2c_tool::IsI2cDevice(common::ChooseBus().Bus)) {
            return UsageError("scan: no i2c bus given (-b BUS; 'cardi2c buses' lists them)");
        }
        bus = ChooseBus(named, exitCode);
        if (bus && !cardi2c_tool::IsI2cDevice(*bus)) {
            return UsageError("scan: " + *bus +
                              " is no i2c bus; scan probes i2c adapters (/dev/i2c-N)");
        }
    } else {
        bus = ChooseBus(call, exitCode);
    }
    if (!bus) {
        return exitCode;
    }
    // -f: the library reads it when it is first used, as it does the bus.
    if (call.force) {
        setenv("CARDI2C_FORCE", "1", 1);
    }
    // The library takes its bus at its first use: this is the first, and
    // the bus given here wins over CARDI2C_BUS and the settings.
    if (call.bus && cardi2c_select_bus(bus->c_str()) != 0) {
        std::fputs("cardi2c: the bus library was in use before its bus was chosen\n", stderr);
        return 1;
    }
    const std::vector<long long>& n = operands.values;
    if (command == "get") {
        return Get(static_cast<std::uint8_t>(n[0]));
    }
    if (command == "set" || command == "poke") {
        if (PrivateDecoder()) {
            return NoLastingEffect();
        }
        const auto reg = static_cast<std::uint8_t>(n[0]);
        const auto value = static_cast<std::uint8_t>(n[1]);
        if (command == "set") {
            return Set(*bus, call.yes, reg, value);
        }
        if (cardi2c_poke(reg, value) != 0) {
            std::fputs("cardi2c: poke works on the simulated card only (-b sim)\n", stderr);
            return 1;
        }
        return 0;
    }
    if (command == "dump") {
        return Dump(*bus, call.yes);
    }
    if (command == "rules") {
        return Rules();
    }
    if (command == "version") {
        return SetVersion(n[0]);
    }
    if (command == "fail") {
        const auto count = n.size() == 2 ? static_cast<std::uint32_t>(n[1]) : 1U;
        return cardi2c_inject_failure(static_cast<std::uint16_t>(n[0]), count) == 0 ? 0 : NoBlock();
    }
    if (command == "apply") {
        const int applied = cardi2c_apply_rules();
        if (applied == CARDI2C_APPLY_NO_BLOCK) {
            return NoBlock();
        }
        if (applied < 0) {
            return 1;  // the library has said why
        }
        std::printf("applied %d rule%s\n", applied, applied == 1 ? "" : "s");
        return 0;
    }
    if (command == "scan") {
        return Scan(*bus, call.yes, call.quick);
    }
    if (command == "reset") {
        return cardi2c_reset() == 0 ? 0 : NoBlock();
    }
    return UsageError("unknown command '" + command + "'");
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
    return Finish(Run(std::vector<std::string>(argv + 1, argv + argc)));
}

// cardi2c: look at and drive the card's bus library from a shell.
#include <unistd.h>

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
#include "cardi2c_admin.h"
#include "common/bus_choice.h"
#include "common/decoder.h"
#include "common/escaped.h"
#include "common/profile_file.h"

namespace {

constexpr const char* kUsage =
    "usage: cardi2c COMMAND [ARGUMENTS]\n"
    "  get REG              read a register of the decoder at 0x88\n"
    "  set REG VALUE        write a register of the decoder at 0x88\n"
    "  poke REG VALUE       set a register of the simulated decoder directly\n"
    "  rules                list the shared rule table\n"
    "  version N            set the shared block's version\n"
    "  fail STATUS [COUNT]  make the next COUNT transfers (default 1) fail; fail 0 clears\n"
    "  apply                load the persistent rules of busrules.ini and apply them\n"
    "  reset                as at boot: version 2, decoder at power-on, persistent rules only\n"
    "  scan [-y] [-q] DEVICE  list the addresses that answer on an i2c-dev bus (read-only;\n"
    "                       -q probes with SMBus quick writes instead of reads)\n"
    "  list                 list the Video4Linux capture nodes, their inputs and standards\n"
    "  use [BUS]            choose the bus for every program of yours; alone, say which\n"
    "Before the command, -f claims the decoder even where a kernel driver holds it.\n"
    "Numbers are decimal or 0x-hexadecimal.\n"
    "Environment: CARDI2C_BUS (sim, /dev/i2c-N or v4l2:/dev/videoN), CARDI2C_SHM.\n";

constexpr std::uint16_t kDecoder = common::DecoderAddress;

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Decimal or 0x-hex, whole text, within [low, high].
std::optional<long long> ParseNumber(const char* text, long long low, long long high) {
    if (text == nullptr || *text == '\0' || *text == ' ') {
        return std::nullopt;
    }
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    if (*digits == '\0' || *digits == '+' || (hex && *digits == '-')) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return value;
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
               " holds the decoder at 0x44; use its video device (cardi2c use v4l2:/dev/videoN), "
               "or claim it all the same with -f (CARDI2C_FORCE=1) if you know the driver "
               "leaves it alone";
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
            return video ? "there is no such video device; 'cardi2c list' shows them"
                         : "there is no such bus device; load i2c-dev (modprobe i2c-dev) and look "
                           "in /sys/bus/i2c/devices for the card's bus";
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
                           "'cardi2c scan /dev/i2c-N'";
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
                   "decoder is probably on another bus ('cardi2c scan')";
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

int TransferFailed(std::uint16_t status) {
    std::fprintf(stderr, "cardi2c: transfer failed with status %u (%s)%s\n", status,
                 StatusText(status).c_str(), Simulated() ? " (simulated card)" : "");
    const std::string bus = cardi2c_bus_name();
    if (bus != "sim") {
        if (const char* hint = Hint(bus, status)) {
            std::fprintf(stderr, "cardi2c: %s: %s\n", bus.c_str(), hint);
        }
        if (const std::string more = MoreHint(bus, status); !more.empty()) {
            std::fprintf(stderr, "cardi2c: %s: %s\n", bus.c_str(), more.c_str());
        }
    }
    return 1;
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

int Scan(const char* device, bool confirmed, bool quick) {
    if (!confirmed) {
        std::fprintf(stderr,
                     quick ? "WARNING! This sends an SMBus quick write to every address from "
                             "0x08 to 0x77 on %s.\n"
                             "Some chips take it for a write: scan only the bus of your TV card.\n"
                             "Continue? [Y/n] "
                           : "WARNING! This reads one byte from every address from 0x08 to 0x77 "
                             "on %s.\n"
                             "Reading can confuse some I2C devices: scan only the bus of your TV "
                             "card.\n"
                             "Continue? [Y/n] ",
                     device);
        char answer[16] = {};
        if (std::fgets(answer, sizeof answer, stdin) == nullptr ||
            (answer[0] != '\n' && answer[0] != 'y' && answer[0] != 'Y')) {
            std::fputs("Aborting on user request.\n", stderr);
            return 1;
        }
    }
    char table[1024];
    const int error = quick ? cardi2c_scan_quick(device, table, sizeof table)
                            : cardi2c_scan(device, table, sizeof table);
    if (error == CARDI2C_STATUS_UNSUPPORTED) {
        std::fprintf(stderr, "cardi2c: cannot scan %s: the adapter has no %s\n", device,
                     quick ? "SMBus quick write (try without -q)"
                           : "read-only probe (neither SMBus receive byte nor plain I2C; "
                             "-q probes with quick writes)");
        return 1;
    }
    if (error != 0) {
        std::fprintf(stderr, "cardi2c: cannot scan %s: %s\n", device, std::strerror(error));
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
        std::printf("The decoder answers at%s: cardi2c use %s\n", decoder, device);
    }
    return 0;
}

// A bus as the library takes it.
bool LooksLikeBus(const std::string& bus) {
    return bus == "sim" || (bus.starts_with("/") && bus.size() > 1) ||
           (bus.starts_with("v4l2:/") && bus.size() > 6);
}

// `use`: the bus in use and where it was chosen; `use BUS`: the choice
// kept in the user's settings file, for every program of the user's.
int Use(const char* bus) {
    if (bus == nullptr) {
        const common::BusChoice choice = common::ChooseBus();
        std::printf("%s (from %s)\n", choice.Bus.c_str(), choice.Source.c_str());
        return 0;
    }
    if (!LooksLikeBus(bus)) {
        std::fprintf(stderr, "cardi2c: \"%s\" is no bus: sim, /dev/i2c-N or v4l2:/dev/videoN\n",
                     common::Escaped(bus).c_str());
        return 2;
    }
    const std::filesystem::path file = common::UserBusFile();
    try {
        const common::Profiles directory(file.parent_path());
        common::ProfileFile(directory, file.filename().string())
            .WriteString(base::String::FromBytes(common::kBusSection),
                         base::String::FromBytes(common::kBusKey), base::String::FromBytes(bus));
    } catch (const common::ProfileWriteError&) {
        std::fprintf(stderr, "cardi2c: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s is the bus of every program of yours from now on (%s)\n", bus, file.c_str());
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
    return std::strcmp(cardi2c_bus_name(), "sim") == 0 && *cardi2c_shared_name() == '\0';
}

int NoLastingEffect() {
    std::fputs(
        "cardi2c: the simulated card lives in the shared block, and the library has none "
        "(CARDI2C_SHM=none): the change would not outlive this command\n",
        stderr);
    return 1;
}

int Get(std::uint8_t reg) {
    std::uint8_t value = 0;
    BusRequest request{0, kDecoder, 0, 1, 1, &reg, &value};
    I2CACCESS(&request);
    if (request.Status != 0) {
        return TransferFailed(request.Status);
    }
    // On a terminal, what was read says where it came from; scripts get the number alone.
    std::printf("0x%02x%s\n", value,
                Simulated() && isatty(STDOUT_FILENO) ? " (simulated card)" : "");
    return 0;
}

int Set(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t bytes[2] = {reg, value};
    BusRequest request{0, kDecoder, 0, 2, 0, bytes, nullptr};
    I2CACCESS(&request);
    return request.Status != 0 ? TransferFailed(request.Status) : 0;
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

int Run(const std::vector<const char*>& args) {
    if (args.empty()) {
        return Usage();
    }
    const std::string command = args[0];
    const std::size_t operands = args.size() - 1;
    auto number = [&](std::size_t i, long long low, long long high) {
        return i < args.size() ? ParseNumber(args[i], low, high) : std::nullopt;
    };
    if (command == "get" && operands == 1) {
        if (auto reg = number(1, 0, 0xFF)) {
            if (PrivateDecoder()) {
                std::fputs(
                    "cardi2c: without a shared block (CARDI2C_SHM=none) this is a "
                    "simulated decoder of this command's own, at power-on\n",
                    stderr);
            }
            return Get(static_cast<std::uint8_t>(*reg));
        }
    } else if ((command == "set" || command == "poke") && operands == 2) {
        auto reg = number(1, 0, 0xFF);
        auto value = number(2, 0, 0xFF);
        if (reg && value) {
            if (PrivateDecoder()) {
                return NoLastingEffect();
            }
            if (command == "set") {
                return Set(static_cast<std::uint8_t>(*reg), static_cast<std::uint8_t>(*value));
            }
            if (cardi2c_poke(static_cast<std::uint8_t>(*reg), static_cast<std::uint8_t>(*value)) !=
                0) {
                std::fputs("cardi2c: poke works on the simulated card only (CARDI2C_BUS=sim)\n",
                           stderr);
                return 1;
            }
            return 0;
        }
    } else if (command == "rules" && operands == 0) {
        return Rules();
    } else if (command == "version" && operands == 1) {
        if (auto version = number(1, INT32_MIN, UINT32_MAX)) {
            return SetVersion(*version);
        }
    } else if (command == "fail" && (operands == 1 || operands == 2)) {
        auto status = number(1, 0, 0xFFFF);
        auto count = operands == 2 ? number(2, 0, UINT32_MAX) : std::optional<long long>(1);
        if (status && count) {
            return cardi2c_inject_failure(static_cast<std::uint16_t>(*status),
                                          static_cast<std::uint32_t>(*count)) == 0
                       ? 0
                       : NoBlock();
        }
    } else if (command == "apply" && operands == 0) {
        const int applied = cardi2c_apply_rules();
        if (applied == CARDI2C_APPLY_NO_BLOCK) {
            return NoBlock();
        }
        if (applied < 0) {
            return 1;  // the library has said why
        }
        std::printf("applied %d rule%s\n", applied, applied == 1 ? "" : "s");
        return 0;
    } else if (command == "scan" && operands >= 1 && operands <= 3) {
        bool confirmed = false, quick = false, valid = true;
        for (std::size_t i = 1; i < operands; ++i) {
            confirmed = confirmed || std::strcmp(args[i], "-y") == 0;
            quick = quick || std::strcmp(args[i], "-q") == 0;
            valid = valid && (std::strcmp(args[i], "-y") == 0 || std::strcmp(args[i], "-q") == 0);
        }
        if (valid) {
            return Scan(args[operands], confirmed, quick);
        }
    } else if (command == "use" && operands <= 1) {
        return Use(operands == 1 ? args[1] : nullptr);
    } else if (command == "list" && operands == 0) {
        return List();
    } else if (command == "reset" && operands == 0) {
        return cardi2c_reset() == 0 ? 0 : NoBlock();
    } else if ((command == "help" || command == "-h" || command == "--help") && operands == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> args(argv + 1, argv + argc);
    // -f before the command: claim the decoder's address even where a kernel
    // driver holds it. The library reads it when it is first used.
    if (!args.empty() && std::strcmp(args[0], "-f") == 0) {
        setenv("CARDI2C_FORCE", "1", 1);
        args.erase(args.begin());
    }
    return Run(args);
}

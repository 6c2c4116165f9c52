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
#include <optional>
#include <vector>

#include "cardi2c/tool/messages.h"
#include "cardi2c/tool/table_commands.h"
#include "cardi2c_admin.h"
#include "common/bus_choice.h"
#include "common/bus_forms.h"
#include "common/decoder.h"
#include "common/escaped.h"
#include "common/profile_file.h"

namespace cardi2c_tool {

namespace {

// Runs the commands that list, scan and keep buses, and settles which bus a command gets.
// ChosenBus and ScanBus bring -b or an operand into the library's form through ResolveBus, and
// fall back to common::ChooseBus. Scan and Use ask Reach whether the bus can be had now, and the
// names offered for keeping come from LastingForm. A fault made by UsageFault carries the `usage`
// flag, which ResolveBus's own errors leave unset.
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

// Falls back to `bus` itself with an empty note when the library gives no lasting form, so a
// caller can print or keep the result without a check. A note can come with a success too, which
// is why Buses tests the note and not the bus.
Lasting LastingForm(const std::string& bus) {
    char stable[1024];
    char note[1024];
    if (cardi2c_stable_bus(bus.c_str(), stable, sizeof stable, note, sizeof note) != 0) {
        return {bus, {}};
    }
    return {stable, note};
}

// Where an i2c-dev node was given and `bus` is a video node: the bus it
// means; else empty.
std::string VideoNodeGivenAsI2c(const std::string& bus) {
    struct stat status {};
    if (common::KindOf(bus) != common::BusKind::kI2c || !bus.starts_with("/") ||
        stat(bus.c_str(), &status) != 0 || !S_ISCHR(status.st_mode) ||
        ::major(status.st_rdev) != kVideoMajor) {
        return {};
    }
    return bus + " is a video node: give it as " + common::VideoBus(bus);
}

// Why no program could drive what `use` was given, from what the node is;
// empty where it may be a card (whether it is there, the library says).
std::string Refusal(const std::string& bus) {
    const common::BusKind kind = common::KindOf(bus);
    const bool video = kind == common::BusKind::kVideo;
    if (!video && !bus.starts_with("/")) {
        return {};
    }
    const std::string path = common::NodeOf(bus);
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
        return VideoNodeGivenAsI2c(bus);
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

// Tells a device that is not there now from one that fails in another way, such as with EACCES.
// Use lets -f override only the former.
bool IsAbsence(int status) {
    return status == CARDI2C_STATUS_NOT_PLUGGED_IN || status == ENOENT || status == ENODEV;
}

}  // namespace

ResolvedBus ChosenBus(const Invocation& call) {
    if (call.bus) {
        ResolvedBus resolved = ResolveBus(*call.bus, ListI2cAdapters("/sys"));
        if (const std::string video = VideoNodeGivenAsI2c(resolved.bus); !video.empty()) {
            return UsageFault(video);
        }
        // An input kept with the bus is the watcher's; the library drives
        // the device as it is.
        resolved.bus = common::WithoutInput(resolved.bus);
        return resolved;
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
    int asked = 0;
    int refused = 0;
    for (const char* line = list; *line != '\0';) {
        const char* tab = std::strchr(line, '\t');
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) {
            std::fputs(line, stdout);
            break;
        }
        std::fwrite(line, 1, static_cast<std::size_t>(end - line), stdout);
        // A node's line, not one of its inputs' (which begin with a tab).
        refused += tab != nullptr && tab != line && tab < end && tab[1] == '(' ? 1 : 0;
        if (tab != nullptr && tab != line && tab < end && tab[1] != '(') {
            ++asked;
            const Lasting lasting = LastingForm(common::VideoBus(std::string(line, tab)));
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
    if (asked == 0 && refused > 0) {
        std::fputs("cardi2c: no video node could be asked what it is\n", stderr);
        return 1;
    }
    return 0;
}

int Buses(const Invocation& /*call*/, const std::string& /*bus*/) {
    std::printf("sim\tthe simulated card: a decoder at 0x88\n");
    for (const Adapter& adapter : ListI2cAdapters("/sys")) {
        const std::string device =
            std::string(common::kI2cNodePrefix) + std::to_string(adapter.Number);
        const Lasting lasting = LastingForm(device);
        std::printf("i2c-%d\t%s\t%s\t%s\n", adapter.Number, common::Escaped(adapter.Name).c_str(),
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
            if (tab == 0) {
                line += length + (end != nullptr ? 1 : 0);
                continue;  // an input of the node above: buses lists devices
            }
            const Lasting lasting = LastingForm(common::VideoBus(entry.substr(0, tab)));
            std::printf("%s%s\n", common::VideoBus(entry).c_str(),
                        tab == std::string::npos || entry[tab + 1] == '(' || lasting.note.size()
                            ? ""
                            : ("\t" + lasting.bus).c_str());
            line += length + (end != nullptr ? 1 : 0);
        }
    }
    return 0;
}

namespace {

// The video device's inputs, as the library reads them; `status` that of
// the first that could not be read (EINVAL past the last).
std::vector<cardi2c_input> VideoInputs(int& status) {
    std::vector<cardi2c_input> inputs;
    for (std::uint32_t index = 0; index < 64; ++index) {
        cardi2c_input input{};
        status = cardi2c_video_input(index, &input);
        if (status != 0) {
            break;
        }
        inputs.push_back(input);
    }
    if (status == EINVAL && !inputs.empty()) {
        status = 0;
    }
    return inputs;
}

// The input that N or NAME means; nullptr for none.
const cardi2c_input* FindInput(const std::vector<cardi2c_input>& inputs, const std::string& given) {
    const bool number =
        !given.empty() && given.find_first_not_of("0123456789") == std::string::npos;
    for (const cardi2c_input& input : inputs) {
        if (number ? given.size() <= 3 && input.index == std::stoul(given) : given == input.name) {
            return &input;
        }
    }
    return nullptr;
}

void PrintInputs(const std::vector<cardi2c_input>& inputs, std::FILE* out = stdout) {
    for (const cardi2c_input& input : inputs) {
        std::fprintf(out, "%u\t%s\t%s%s\n", input.index, input.name,
                     input.has_standards != 0 ? input.standards : "no standards",
                     input.current != 0 ? "\tcurrent" : "");
    }
}

}  // namespace

int Input(const Invocation& call, const std::string& bus) {
    if (common::KindOf(bus) != common::BusKind::kVideo) {
        std::fprintf(stderr,
                     "cardi2c: input: %s is no video device; inputs are a Video4Linux "
                     "device's (-b v4l2:/dev/videoN; 'cardi2c list' shows them)\n",
                     bus.c_str());
        return 1;
    }
    if (!BusReachable(bus)) {
        return 1;
    }
    int status = 0;
    const std::vector<cardi2c_input> inputs = VideoInputs(status);
    if (status != 0) {
        std::fprintf(stderr, "cardi2c: cannot list the inputs of %s: %s\n", bus.c_str(),
                     std::strerror(status));
        return 1;
    }
    if (call.operands.empty()) {
        PrintInputs(inputs);
        return 0;
    }
    const cardi2c_input* input = FindInput(inputs, call.operands.front());
    if (input == nullptr) {
        std::fprintf(stderr, "cardi2c: %s has no input %s; its inputs:\n", bus.c_str(),
                     Quoted(call.operands.front()).c_str());
        PrintInputs(inputs, stderr);
        return 1;
    }
    if (const int selected = cardi2c_select_input(input->index); selected != 0) {
        char words[1024];
        cardi2c_failure_text(static_cast<std::uint16_t>(selected), words, sizeof words);
        std::fprintf(stderr, "cardi2c: cannot select input %u \"%s\": %s\n", input->index,
                     input->name, words);
        return 1;
    }
    std::printf("input %u \"%s\" selected on %s\n", input->index, input->name, bus.c_str());
    if (input->has_standards == 0) {
        std::fprintf(stderr,
                     "cardi2c: input %u carries no video standards: the persistent rules are "
                     "not applied to it\n",
                     input->index);
        return 0;
    }
    return Apply(call, bus);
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
        // An adapter's name in quotes, as the shell takes it.
        const bool named = lasting.bus.starts_with(common::kI2cNamePrefix);
        std::printf("The decoder answers at%s: cardi2c use %s%s%s\n", decoder, named ? "\"" : "",
                    named ? common::NodeOf(lasting.bus).c_str() : lasting.bus.c_str(),
                    named ? "\"" : "");
    }
    return 0;
}

int Use(const Invocation& call, const std::string& /*bus*/) {
    if (call.operands.empty()) {
        const common::BusChoice choice = common::ChooseBus();
        std::string now;
        if (common::KindOf(choice.Bus) != common::BusKind::kSimulated) {
            std::string reached;
            now = Reach(choice.Bus, reached) == 0 ? ", now " + reached : "; " + reached;
        }
        const std::string bus =
            choice.Input ? common::WithInput(choice.Bus, *choice.Input) : choice.Bus;
        std::printf("%s (from %s)%s\n", common::Escaped(bus).c_str(), choice.Source.c_str(),
                    now.c_str());
        return 0;
    }
    ResolvedBus resolved = ResolveBus(call.operands.front(), ListI2cAdapters("/sys"));
    if (!resolved.error.empty()) {
        return UsageError(resolved.error);
    }
    // The input kept with a video device, which the watcher selects when
    // the card comes back on another.
    const std::optional<unsigned> input = common::KeptInput(resolved.bus);
    if (resolved.bus.find(common::kInputSuffix) != std::string::npos && !input) {
        return UsageError("use: keep an input as v4l2:PATH" + std::string(common::kInputSuffix) +
                          "N, N its number ('cardi2c input' lists them)");
    }
    resolved.bus = common::WithoutInput(resolved.bus);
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
    Lasting lasting = status == 0 ? LastingForm(resolved.bus) : Lasting{resolved.bus, {}};
    if (input) {
        lasting.bus = common::WithInput(lasting.bus, *input);
    }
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
    if (common::KindOf(resolved.bus) == common::BusKind::kSimulated) {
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

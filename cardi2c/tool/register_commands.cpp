// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/register_commands.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cardi2c.h"
#include "cardi2c/tool/buses.h"
#include "cardi2c/tool/messages.h"
#include "cardi2c/tool/registers.h"
#include "cardi2c_admin.h"
#include "common/decoder.h"
#include "common/shared_rules.h"
#include "common/standard_switch.h"

namespace cardi2c_tool {

namespace {

constexpr std::uint16_t kDecoder = common::DecoderAddress;

bool Simulated() {
    return common::KindOf(cardi2c_bus_name()) == common::BusKind::kSimulated;
}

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

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

std::string DecoderOn(const std::string& bus) {
    return "the device at 0x88 (7-bit address 0x44) on " + bus;
}

// The simulated card lives in the shared block; without one, this process
// would have a decoder of its own that nobody else ever sees.
bool PrivateDecoder() {
    return Simulated() && *cardi2c_shared_name() == '\0';
}

void SayPrivateDecoder() {
    if (PrivateDecoder()) {
        std::fprintf(stderr,
                     "cardi2c: without a shared block (%s) this is a simulated decoder of this "
                     "command's own, at power-on\n",
                     WhyNoBlock().c_str());
    }
}

int NoLastingEffect() {
    std::fprintf(stderr,
                 "cardi2c: the simulated card lives in the shared block, and the library has "
                 "none (%s): the change would not outlive this command\n",
                 WhyNoBlock().c_str());
    return 1;
}

std::optional<std::uint8_t> Read(std::uint8_t reg, Outcome& outcome) {
    std::uint8_t value = 0;
    BusRequest request{0, kDecoder, 0, 1, 1, &reg, &value};
    outcome = Transfer(request);
    return outcome.status == 0 ? std::optional(value) : std::nullopt;
}

// What the library chose when it last set the video device's standard, and
// why, where that needs saying.
void SayStandardNote() {
    char note[512];
    cardi2c_standard_note(note, sizeof note);
    if (*note != '\0') {
        std::fprintf(stderr, "cardi2c: %s: %s\n", cardi2c_bus_name(), note);
    }
}

// The standard by name: the video device's own ("PAL-D/K"), else PAL or
// SECAM by register 0x01's low bits; empty for neither. `status` is that of
// reading the device's.
std::string StandardName(std::uint8_t format, std::uint16_t& status) {
    char name[128];
    status = 0;
    if (const int video = cardi2c_video_standard(name, sizeof name); video >= 0) {
        status = static_cast<std::uint16_t>(video);
        return name;
    }
    const std::uint8_t code = format & common::kStandardBits;
    return code == common::kPalCode ? "PAL" : code == common::kSecamCode ? "SECAM" : "";
}

// The tool's way through the switch that normflip's button makes: the
// library's transfers, its lock and its table; a failed read is reported as
// it comes, as the window's box, and ends the switch; a failed write is
// reported by the command once the switch has put the table back.
class ToolSteps final : public common::SwitchSteps {
  public:
    std::optional<std::uint8_t> ReadFormat() override {
        Outcome outcome{};
        const std::optional<std::uint8_t> format = Read(common::FormatRegister, outcome);
        if (!format) {
            TransferFailed(outcome);
        }
        return format;
    }
    void ShowCaption(const base::String&) override {}
    void WithTableHeld(const std::function<void()>& edit) override {
        const bool locked = cardi2c_lock_block() == 0;
        edit();
        if (locked) {
            cardi2c_unlock_block();
        }
    }
    SharedBlock* Table() override { return TORVA_GETSHAREDPTR(); }
    std::int32_t AddRule(const base::String& name, std::uint16_t port,
                         const base::RegisterSet& registers, std::uint16_t mask,
                         std::uint16_t value) override {
        SharedBlock* block = TORVA_GETSHAREDPTR();
        if (block == nullptr) {
            return 0;
        }
        common::SharedRuleTable table(*block);
        table.DeleteSharedRule(name);
        return table.AddSharedRule(name, port, registers, mask, value);
    }
    void AddRuleEntry(std::int32_t ruleId, const common::EntryWords& e) override {
        if (SharedBlock* block = TORVA_GETSHAREDPTR()) {
            common::SharedRuleTable(*block).AddSharedEntry(ruleId, e.RegA, e.RegB, e.AndMask,
                                                           e.OrValue);
        }
    }
    // The rule written whole, as normflip's click writes it.
    std::int32_t PutRule(const base::String& name, std::uint16_t port,
                         const base::RegisterSet& registers, std::uint16_t mask,
                         std::uint16_t value,
                         std::span<const common::EntryWords> entries) override {
        SharedBlock* block = TORVA_GETSHAREDPTR();
        if (block == nullptr) {
            return 0;
        }
        return common::SharedRuleTable(*block).PutSharedRule(name, port, registers, mask, value,
                                                             common::TableEntries(entries).Span());
    }
    std::uint16_t WriteFormat(std::uint8_t reg, std::uint8_t format) override {
        const std::uint8_t bytes[2] = {reg, format};
        BusRequest request{0, kDecoder, 0, 2, 0, bytes, nullptr};
        write = Transfer(request);
        return write.status;
    }
    std::optional<std::uint8_t> ReadBack() override { return Read(common::FormatRegister, back); }
    void ReportWrite(std::uint16_t, std::uint8_t, std::uint8_t) override {}

    Outcome write{};
    Outcome back{};  // of the read back
};

// What the signal on the input is, where the driver says, as a line after
// the standard; where it is of the other colour system than the device is
// set to, the command that switches to it.
void SayTheSignal(std::uint8_t format) {
    cardi2c_signal signal{};
    if (cardi2c_video_signal(&signal) != 0) {
        return;  // no video device, or a driver that cannot tell
    }
    std::string line = signal.standards == 0 ? std::string(signal.name)
                                             : std::string("the signal: ") + signal.name;
    if (signal.code != 0 && signal.code != (format & common::kStandardBits)) {
        line += std::string("; 'cardi2c standard ") +
                (signal.code == common::kSecamCode ? "secam" : "pal") + "' switches to it";
    }
    std::printf("%s\n", line.c_str());
}

// standard: the decoder's standard, read back from the device, and the
// signal on its input.
int ShowStandard(const std::string& bus) {
    // Said as a switch would say it, where the bus is not there.
    if (IsHardware(bus) && !BusReachable(bus)) {
        return 1;
    }
    SayPrivateDecoder();
    Outcome outcome{};
    const std::optional<std::uint8_t> format = Read(common::FormatRegister, outcome);
    if (!format) {
        return TransferFailed(outcome);
    }
    std::uint16_t status = 0;
    const std::string name = StandardName(*format, status);
    if (status != 0) {
        return TransferFailed({status, false});
    }
    if (name.empty()) {
        std::fprintf(stderr,
                     "cardi2c: register 0x01 reads %s: its low bits (%d) name neither PAL (3) "
                     "nor SECAM (6)\n",
                     Hex(*format).c_str(), *format & common::kStandardBits);
    }
    std::printf("%s\n", name.empty() ? "none" : name.c_str());
    SayTheSignal(*format);
    return 0;
}

// standard pal|secam: the switch of normflip's button, then the standard
// read back.
int SwitchTo(bool toSecam, const Invocation& call, const std::string& bus) {
    if (PrivateDecoder()) {
        return NoLastingEffect();
    }
    if (IsHardware(bus) && !BusReachable(bus)) {
        return 1;
    }
    // On a video device the standard is all that changes; on an i2c bus it
    // is a write to the chip at 0x44, which may be another.
    if (IsI2cDevice(bus) && !call.yes &&
        !Confirmed("This writes register 0x01 of " + DecoderOn(bus) + " (the standard, " +
                       (toSecam ? "SECAM" : "PAL") +
                       ").\nA write to the wrong device or register can upset the device.",
                   "standard")) {
        return 1;
    }
    ToolSteps steps;
    // Read back under the switch's own hold: no other program's switch
    // comes between the write and the look at what it did.
    const common::SwitchOutcome outcome = common::SwitchStandard(toSecam, steps, true);
    if (!outcome.Read) {
        return 1;  // reported as it came; nothing was written
    }
    if (steps.write.status != 0) {
        return TransferFailed(steps.write);  // with what was chosen, where that is why
    }
    SayStandardNote();
    const std::optional<std::uint8_t> back = outcome.After;
    if (!back) {
        std::fputs("cardi2c: switched, but could not read register 0x01 back\n", stderr);
        return TransferFailed(steps.back);
    }
    const int wanted = toSecam ? common::kSecamCode : common::kPalCode;
    if ((*back & common::kStandardBits) != wanted) {
        std::fprintf(stderr,
                     "cardi2c: register 0x01 reads back %s, not %s's code %d: the device did not "
                     "keep the standard\n",
                     Hex(*back).c_str(), toSecam ? "SECAM" : "PAL", wanted);
        return 1;
    }
    std::uint16_t status = 0;
    const std::string name = StandardName(*back, status);
    if (status != 0) {
        return TransferFailed({status, false});
    }
    std::printf("%s\n", name.c_str());
    return 0;
}

// standard auto: the switch to the signal's colour system, where the
// driver names one; else nothing changes, and the line says why.
int SwitchToSignal(const Invocation& call, const std::string& bus) {
    if (IsHardware(bus) && !BusReachable(bus)) {
        return 1;
    }
    cardi2c_signal signal{};
    const int status = cardi2c_video_signal(&signal);
    if (status == -1) {
        std::fprintf(stderr,
                     "cardi2c: standard auto: changed nothing: %s is no video device, and only "
                     "a Video4Linux driver can tell what the signal is\n",
                     bus.c_str());
        return 1;
    }
    if (status == CARDI2C_SIGNAL_UNTOLD) {
        std::fprintf(stderr,
                     "cardi2c: standard auto: changed nothing: the driver of %s cannot tell what "
                     "the signal is (give pal or secam)\n",
                     bus.c_str());
        return 1;
    }
    if (status != 0) {
        return TransferFailed({static_cast<std::uint16_t>(status), false});
    }
    if (signal.code == 0) {
        std::fprintf(stderr, "cardi2c: standard auto: changed nothing: %s\n", signal.refusal);
        return 1;
    }
    std::fprintf(stderr, "cardi2c: the signal is %s\n", signal.name);
    return SwitchTo(signal.code == common::kSecamCode, call, bus);
}

// The register and value operands of set and poke.
std::uint8_t Byte(const Invocation& call, std::size_t index) {
    return static_cast<std::uint8_t>(call.numbers[index]);
}

}  // namespace

int Get(const Invocation& call, const std::string& /*bus*/) {
    SayPrivateDecoder();
    Outcome outcome{};
    const std::optional<std::uint8_t> value = Read(Byte(call, 0), outcome);
    if (!value) {
        return TransferFailed(outcome);
    }
    // On a terminal, what was read says where it came from; scripts get the number alone.
    std::printf("0x%02x%s\n", *value,
                Simulated() && isatty(STDOUT_FILENO) ? " (simulated card)" : "");
    return 0;
}

int Dump(const Invocation& call, const std::string& bus) {
    // Asked only about a bus that is there.
    if (IsHardware(bus) && !BusReachable(bus)) {
        return 1;
    }
    if (IsHardware(bus) && !call.yes &&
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
    std::fputs(DumpTable(registers).c_str(), stdout);
    if (failure) {
        std::fprintf(stderr, "cardi2c: %d register%s could not be read (XX)\n", failed,
                     failed == 1 ? "" : "s");
        return TransferFailed(*failure);
    }
    return 0;
}

// Writes, then reads the register back, as i2cset -r does: a watch rule may
// have made the byte another, and a device may not keep what it was given.
int Set(const Invocation& call, const std::string& bus) {
    if (PrivateDecoder()) {
        return NoLastingEffect();
    }
    const std::uint8_t reg = Byte(call, 0);
    const std::uint8_t value = Byte(call, 1);
    if (IsHardware(bus) && !BusReachable(bus)) {
        return 1;
    }
    if (IsHardware(bus) && !call.yes &&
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
    const Outcome written = Transfer(request);
    if (reg == common::FormatRegister && written.status == 0) {
        SayStandardNote();  // a failure's words say it
    }
    if (written.status != 0) {
        return TransferFailed(written);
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
    const Rewrite rewrite =
        block != nullptr ? RewriteByRules(*block, kDecoder, reg, value) : Rewrite{value, {}};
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
        const int code = value & common::kStandardBits;
        if (reg == common::FormatRegister &&
            (code == common::kPalCode || code == common::kSecamCode)) {
            std::fprintf(stderr,
                         "cardi2c: to switch the standard as normflip's button does, its rule "
                         "with it: cardi2c standard %s\n",
                         code == common::kSecamCode ? "secam" : "pal");
        }
        return 0;
    }
    std::fprintf(stderr,
                 "cardi2c: register %s reads back %s, not %s as written, and no watch rule "
                 "explains it: the device did not keep the value\n",
                 Hex(reg).c_str(), Hex(*back).c_str(), Hex(value).c_str());
    return 1;
}

int Standard(const Invocation& call, const std::string& bus) {
    if (call.operands.empty()) {
        return ShowStandard(bus);
    }
    const char first =
        static_cast<char>(std::tolower(static_cast<unsigned char>(call.operands[0][0])));
    if (first == 'a') {
        return SwitchToSignal(call, bus);
    }
    return SwitchTo(first == 's', call, bus);
}

int Poke(const Invocation& call, const std::string& /*bus*/) {
    if (PrivateDecoder()) {
        return NoLastingEffect();
    }
    if (cardi2c_poke(Byte(call, 0), Byte(call, 1)) != 0) {
        std::fputs("cardi2c: poke works on the simulated card only (-b sim)\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace cardi2c_tool

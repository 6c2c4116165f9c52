// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/register_commands.h"

#include <unistd.h>

#include <array>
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

namespace cardi2c_tool {

namespace {

constexpr std::uint16_t kDecoder = common::DecoderAddress;

bool Simulated() {
    return std::strcmp(cardi2c_bus_name(), "sim") == 0;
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
        return 0;
    }
    std::fprintf(stderr,
                 "cardi2c: register %s reads back %s, not %s as written, and no watch rule "
                 "explains it: the device did not keep the value\n",
                 Hex(reg).c_str(), Hex(*back).c_str(), Hex(value).c_str());
    return 1;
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

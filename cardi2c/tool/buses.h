// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The buses that cardi2c can be pointed at: the system's i2c adapters, as
// sysfs shows them, and what -b names among them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cardi2c_tool {

struct Adapter {
    int number;        // i2c-N
    std::string name;  // the adapter's name, as the kernel gives it
};

// The i2c adapters under `sysfs` (the system's is /sys): class/i2c-adapter,
// and bus/i2c/devices where that is missing; in the order of their numbers.
std::vector<Adapter> ListAdapters(const std::filesystem::path& sysfs);

struct ResolvedBus {
    std::string bus;     // in the library's form: sim, a device path, v4l2:PATH
    std::string error;   // empty when the bus was found
    bool usage = false;  // the error is in how the bus is written
};

// What -b names, in the library's form: "sim", a device path, "i2c:NAME"
// and "v4l2:PATH" as they are; a bus number (decimal or 0x), or "i2c-N",
// as /dev/i2c-N; anything else as "i2c:NAME", the adapter of exactly that
// name, which no other adapter may share.
ResolvedBus ResolveBus(std::string_view given, const std::vector<Adapter>& adapters);

// Whether the library's bus is real hardware (not the simulated card).
inline bool IsHardware(std::string_view bus) {
    return bus != "sim";
}

// Whether the library's bus is an i2c-dev device (by its node or its
// adapter's name), which scan can probe.
inline bool IsI2cDevice(std::string_view bus) {
    return bus.starts_with("/") || bus.starts_with("i2c:");
}

}  // namespace cardi2c_tool

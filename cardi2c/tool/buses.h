// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The buses that cardi2c can be pointed at: the system's i2c adapters, as
// sysfs shows them, and what -b names among them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/bus_forms.h"
#include "common/i2c_adapters.h"

namespace cardi2c_tool {

// The system's i2c adapters, as the library lists them.
using Adapter = common::I2cAdapter;
using common::ListI2cAdapters;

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
    return common::KindOf(bus) != common::BusKind::kSimulated;
}

// Whether the library's bus is an i2c-dev device (by its node or its
// adapter's name), which scan can probe.
inline bool IsI2cDevice(std::string_view bus) {
    return common::KindOf(bus) == common::BusKind::kI2c;
}

}  // namespace cardi2c_tool

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Whether a device that udev announces is the card that the user chose: the
// watcher applies the user's rules to that card and to no other.
#pragma once

#include <string>
#include <vector>

namespace cardi2c_watch {

// A device as udev announces it.
struct DeviceEvent {
    std::string Action;     // "add", "remove", "change", ...
    std::string Subsystem;  // "i2c-dev", "video4linux"
    std::string Node;       // "/dev/i2c-0"
    std::string Name;       // the device's "name" attribute: the adapter's name for i2c-dev
    std::vector<std::string> Links;  // "/dev/v4l/by-path/..."
};

// Whether `event` is the card that `bus` (in the library's forms: sim,
// /dev/i2c-N, i2c:NAME, v4l2:PATH) names, coming into being.
bool IsChosenCardAppearing(const std::string& bus, const DeviceEvent& event);

}  // namespace cardi2c_watch

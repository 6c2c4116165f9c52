// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Which bus the library drives: CARDI2C_BUS when set, else the user's
// choice ($XDG_CONFIG_HOME/cardi2c/cardi2c.conf, written by `cardi2c use`),
// else the system's default (/etc/cardi2c.conf), else the simulated card.
//
//   [cardi2c]
//   bus=/dev/i2c-1
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::string_view kBusVariable = "CARDI2C_BUS";
inline constexpr std::string_view kBusSection = "cardi2c";
inline constexpr std::string_view kBusKey = "bus";
inline constexpr std::string_view kSimulatedBus = "sim";
inline constexpr const char* kSystemBusFile = "/etc/cardi2c.conf";

struct BusChoice {
    // In the library's forms, without the input kept with a video device.
    std::string Bus;
    // Where it came from: "CARDI2C_BUS", the file's path, or "the built-in default".
    std::string Source;
    // The input kept with it ("v4l2:PATH#input=N"), which the watcher
    // selects when the card comes back on another.
    std::optional<unsigned> Input = std::nullopt;
};

// The user's settings file: cardi2c/cardi2c.conf in the settings folder
// (ConfigHome).
std::filesystem::path UserBusFile();

// `variable` is CARDI2C_BUS's value, when set.
BusChoice ChooseBus(const std::optional<std::string>& variable,
                    const std::filesystem::path& userFile, const std::filesystem::path& systemFile);

// As the library chooses it, from the environment and the two files.
BusChoice ChooseBus();

}  // namespace common

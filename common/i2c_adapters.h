// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The system's i2c adapters, as sysfs shows them: one lister for the
// library, which finds an adapter by its name, and the tool, which lists
// them and resolves what -b names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct I2cAdapter {
    int Number;        // i2c-N
    std::string Name;  // as the driver gives it
};

// The adapters under `sys` (the system's is /sys): class/i2c-adapter, and
// bus/i2c/devices where that is missing; in the order of their numbers.
// An entry that is no adapter (a client "0-0050", "i2c-x") is passed over.
std::vector<I2cAdapter> ListI2cAdapters(const std::filesystem::path& sys);

// The name of adapter N; nullopt when there is none.
std::optional<std::string> I2cAdapterName(const std::filesystem::path& sys, int number);

// N of a name "PREFIXN" (at most 7 digits), or -1.
int NumberAfter(std::string_view name, std::string_view prefix);

// The first line of a file; nullopt when it cannot be read or is empty.
std::optional<std::string> FirstLine(const std::filesystem::path& file);

}  // namespace common

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include <cstdlib>

#include "common/bus_choice.h"
#include "common/windows_directory.h"

namespace common {

// Gathers the environment variable and both file paths, then leaves the choice to the
// three-argument ChooseBus.
std::filesystem::path UserBusFile() {
    return ConfigHome() / "cardi2c" / "cardi2c.conf";
}

BusChoice ChooseBus() {
    const char* variable = std::getenv(std::string(kBusVariable).c_str());
    // Unset becomes nullopt, while a variable set to nothing arrives as an empty string.
    return ChooseBus(variable != nullptr ? std::optional<std::string>(variable) : std::nullopt,
                     UserBusFile(), kSystemBusFile);
}

}  // namespace common

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/i2c_adapters.h"

#include <fstream>
#include <map>
#include <system_error>

namespace common {

namespace fs = std::filesystem;

int NumberAfter(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return -1;
    }
    const std::string_view digits = name.substr(prefix.size());
    // Seven digits reach at most 9999999, which fits an int, so the stoi below cannot throw; signs
    // and spaces are refused too.
    if (digits.empty() || digits.size() > 7 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    return std::stoi(std::string(digits));
}

std::optional<std::string> FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // An empty file fails getline and gives nullopt, while a blank first line gives an empty
    // string.
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

std::vector<I2cAdapter> ListI2cAdapters(const fs::path& sys) {
    // Keyed by number, so that 2 comes before 10, and an adapter seen in both folders is listed
    // once.
    std::map<int, std::string> found;
    for (const char* folder : {"class/i2c-adapter", "bus/i2c/devices"}) {
        std::error_code error;
        for (fs::directory_iterator it(sys / folder, error), end; !error && it != end;
             it.increment(error)) {
            const int number = NumberAfter(it->path().filename().string(), "i2c-");
            // The first folder's entry wins; the second adds only numbers not yet found.
            if (number >= 0 && !found.contains(number)) {
                // An adapter whose name cannot be read stays listed, with an empty name.
                found[number] = FirstLine(it->path() / "name").value_or("");
            }
        }
    }
    std::vector<I2cAdapter> adapters;
    for (const auto& [number, name] : found) {
        adapters.push_back({number, name});
    }
    return adapters;
}

std::optional<std::string> I2cAdapterName(const fs::path& sys, int number) {
    // A missing adapter has no name file to open, which FirstLine turns into nullopt.
    return FirstLine(sys / "bus/i2c/devices" / ("i2c-" + std::to_string(number)) / "name");
}

}  // namespace common

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/buses.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include "cardi2c/tool/command_line.h"
#include "common/escaped.h"

namespace cardi2c_tool {

namespace {

// Finds the i2c adapters in sysfs and turns what a user typed for a bus into the library's form.
// ListAdapters reads numbers and names from the tree it is given; ResolveBus takes that list and
// opens no file, so it judges names only against what its caller listed. A fault comes back as
// text in `error`, with an empty bus.
constexpr long long kLastBusNumber = 0xFFFFF;

// The N of "i2c-N", or -1.
int AdapterNumber(std::string_view name) {
    if (!name.starts_with("i2c-")) {
        return -1;
    }
    const std::string_view digits = name.substr(4);
    // With seven digits at most, 9999999 is the largest result, so stoi cannot overflow an int.
    // The digit test drops entries such as i2c-ABC.
    if (digits.empty() || digits.size() > 7 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    return std::stoi(std::string(digits));
}

// A file that cannot be read gives an empty string, so its adapter is still listed, without a
// name.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string Quoted(std::string_view text) {
    return "'" + common::Escaped(text) + "'";
}

}  // namespace

// Both folders are read and merged by number, the first one's name winning, and the map gives the
// ascending order. Through the error_code a missing folder ends its loop instead of throwing.
std::vector<Adapter> ListAdapters(const std::filesystem::path& sysfs) {
    std::map<int, std::string> found;
    for (const char* folder : {"class/i2c-adapter", "bus/i2c/devices"}) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(sysfs / folder, error), end;
             !error && it != end; it.increment(error)) {
            const std::string entry = it->path().filename().string();
            const int number = AdapterNumber(entry);
            if (number >= 0 && !found.contains(number)) {
                found[number] = FirstLine(it->path() / "name");
            }
        }
    }
    std::vector<Adapter> adapters;
    for (const auto& [number, name] : found) {
        adapters.push_back({number, name});
    }
    return adapters;
}

ResolvedBus ResolveBus(std::string_view given, const std::vector<Adapter>& adapters) {
    if (given.empty()) {
        return {{}, "the bus is empty"};
    }
    if (given == "sim" || given.starts_with("/") || given.starts_with("v4l2:") ||
        given.starts_with("i2c:")) {
        return {std::string(given), {}};
    }
    std::string_view number = given;
    if (given.starts_with("i2c-")) {
        number.remove_prefix(4);
    }
    // 7, 0x7 and i2c-7 all become /dev/i2c-7. The leading digit decides, so 7abc fails as a number
    // and is not tried as a name, while i2c-abc goes on to the names with its prefix, `given`
    // being untouched.
    if (!number.empty() && number[0] >= '0' && number[0] <= '9') {
        const Number bus = ParseNumber(number, "bus", 0, kLastBusNumber);
        if (!bus.error.empty()) {
            return {{}, bus.error};
        }
        return {"/dev/i2c-" + std::to_string(bus.value), {}};
    }
    std::vector<int> matches;
    for (const Adapter& adapter : adapters) {
        if (adapter.name == given) {
            matches.push_back(adapter.number);
        }
    }
    if (matches.empty()) {
        return {{}, "no i2c adapter is named " + Quoted(given) + "; 'cardi2c buses' lists them"};
    }
    if (matches.size() > 1) {
        std::string list;
        for (const int match : matches) {
            list += (list.empty() ? "i2c-" : ", i2c-") + std::to_string(match);
        }
        return {{},
                "several i2c adapters are named " + Quoted(given) + " (" + list +
                    "); give the number (numbers can change when adapters come and go)"};
    }
    // The name, not the number: the library finds the adapter by it at each
    // transfer, wherever the kernel numbered it.
    return {"i2c:" + std::string(given), {}};
}

}  // namespace cardi2c_tool

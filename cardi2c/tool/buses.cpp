// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/buses.h"

#include "cardi2c/tool/command_line.h"

namespace cardi2c_tool {

namespace {

// Finds the i2c adapters in sysfs and turns what a user typed for a bus into the library's form.
// ListAdapters reads numbers and names from the tree it is given; ResolveBus takes that list and
// opens no file, so it judges names only against what its caller listed. A fault comes back as
// text in `error`, with an empty bus.
constexpr long long kLastBusNumber = 0xFFFFF;

}  // namespace

ResolvedBus ResolveBus(std::string_view given, const std::vector<Adapter>& adapters) {
    if (given.empty()) {
        return {{}, "the bus is empty"};
    }
    // A bus of the library's forms goes to it as it is ("v4l2:video0"
    // too, which it says is no form of its).
    if (common::KindOf(given) != common::BusKind::kNone ||
        given.starts_with(common::kVideoPrefix)) {
        return {std::string(given), {}};
    }
    std::string_view number = given;
    if (given.starts_with("i2c-")) {
        number.remove_prefix(4);
    }
    if (!number.empty() && number[0] >= '0' && number[0] <= '9') {
        const Number bus = ParseNumber(number, "bus", 0, kLastBusNumber);
        if (!bus.error.empty()) {
            return {{}, bus.error};
        }
        return {std::string(common::kI2cNodePrefix) + std::to_string(bus.value), {}};
    }
    std::vector<int> matches;
    for (const Adapter& adapter : adapters) {
        if (adapter.Name == given) {
            matches.push_back(adapter.Number);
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
    return {common::I2cNameBus(given), {}};
}

}  // namespace cardi2c_tool

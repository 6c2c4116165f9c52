// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Names of cards that last: an i2c adapter by the name its driver gives it
// ("i2c:SMBus stub driver"), a video device by its link under
// /dev/v4l/by-path or /dev/v4l/by-id. Numbers (/dev/i2c-N, /dev/videoN)
// follow the order in which the kernel found the devices, which a second
// card, a replug or another boot order changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bus_failure.h"
#include "common/bus_forms.h"
#include "common/i2c_adapters.h"

namespace cardi2c {

// Where the system shows its devices; tests give folders of their own.
struct SystemPaths {
    std::filesystem::path Sys = "/sys";
    std::filesystem::path Dev = "/dev";
};

// The forms and the adapters as common/ knows them.
using common::I2cAdapter;
using common::I2cAdapterName;
using common::kI2cNamePrefix;
using common::KindOf;
using common::kVideoPrefix;
using common::ListI2cAdapters;
// N of a node ".../i2c-N"; -1 for any other path.
int I2cNumber(std::string_view node);

// What a name led to: the node, or why there is none (the library's status
// and, for the message, the numbers that share the name).
struct Found {
    std::string Node;
    std::uint16_t Status = 0;
    std::string Detail;
};
// The node of the one adapter named `name` (/dev/i2c-N under `dev`).
Found FindI2cAdapter(const SystemPaths& paths, std::string_view name);

// The link under dev/v4l/by-path (else dev/v4l/by-id) that leads to
// `node`; empty when there is none (no udev, or a device without one).
std::string VideoLink(const SystemPaths& paths, const std::string& node);
// Whether `path` is such a link: a name that means a card, not a number.
bool IsVideoLink(const SystemPaths& paths, const std::string& path);

// The lasting form of a bus of the library's forms, and a note where it
// has none: "/dev/i2c-1" becomes "i2c:NAME" when no other adapter has that
// name; "v4l2:/dev/video0" becomes its by-path link.
struct StableBus {
    std::string Bus;
    std::string Note;  // why the number stays, when it does
};
StableBus Stable(const SystemPaths& paths, const std::string& bus);

// What `bus` names now, for messages: "/dev/i2c-0" for "i2c:NAME", the
// node a link leads to; empty when it names nothing that is there.
std::string NodeNow(const SystemPaths& paths, const std::string& bus);

// The cards of that kind that are plugged in, in their lasting forms, for
// the message that the chosen one is not: "i2c:radeonfb dvi, i2c:...".
std::string PresentCards(const SystemPaths& paths, common::BusKind kind);

}  // namespace cardi2c

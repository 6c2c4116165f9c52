// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What a bus string is: the one place that knows the forms a bus is
// written in, for the library, the cardi2c tool, the watcher and the usage
// texts of every program.
//
//   sim                          the simulated card
//   /dev/i2c-N                   an i2c-dev node
//   i2c:NAME                     the i2c adapter of that name
//   v4l2:PATH                    a Video4Linux capture node, or its link
//                                under /dev/v4l (by-path, by-id)
//   v4l2:PATH#input=N            the same, kept with the input to select
//
// A bus number ("1", "0x1", "i2c-1") is how a user may name an i2c-dev
// node on a command line; the library takes /dev/i2c-N.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

enum class BusKind { kSimulated, kI2c, kVideo, kNone };

inline constexpr std::string_view kSimulatedForm = "sim";
inline constexpr std::string_view kI2cNamePrefix = "i2c:";
inline constexpr std::string_view kI2cNodePrefix = "/dev/i2c-";
inline constexpr std::string_view kVideoPrefix = "v4l2:";
// Where the links that name a video device by where it sits live.
inline constexpr std::string_view kVideoLinkFolder = "/dev/v4l/";
// After a video bus: the input that the watcher selects when the card
// comes back on another one.
inline constexpr std::string_view kInputSuffix = "#input=";

// The forms, as every usage text and message lists them.
inline constexpr std::string_view kBusFormWords = "sim, /dev/i2c-N, i2c:NAME or v4l2:/dev/videoN";
// The same with a bus number, as the tool's -b takes them.
inline constexpr std::string_view kBusArgumentWords =
    "sim, an i2c bus number or adapter name, /dev/i2c-N,\n"
    "i2c:NAME or v4l2:/dev/videoN";

// Which backend a bus of the library's forms names.
BusKind KindOf(std::string_view bus);

// What follows the form's prefix: the node of "v4l2:PATH" (without a kept
// input), the name of "i2c:NAME", the node "/dev/i2c-N" itself; empty for
// "sim" and for a bus of no form.
std::string NodeOf(std::string_view bus);

// The input kept with a video bus ("v4l2:PATH#input=N"); nullopt where
// none is kept, or it is no number.
std::optional<unsigned> KeptInput(std::string_view bus);
// The bus without its kept input.
std::string WithoutInput(std::string_view bus);
// A video bus with an input kept.
std::string WithInput(std::string_view bus, unsigned input);

// The bus of each form, from its node or name.
std::string VideoBus(std::string_view node);
std::string I2cNameBus(std::string_view name);

// The udev subsystem whose nodes are of this kind ("i2c-dev",
// "video4linux"); empty for a kind without nodes.
std::string_view Subsystem(BusKind kind);
// Every subsystem of the kinds with nodes, for a watcher's filter.
inline constexpr std::string_view kSubsystems[] = {"i2c-dev", "video4linux"};

}  // namespace common

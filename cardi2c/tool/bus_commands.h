// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The commands on the buses themselves: which there are, which video nodes,
// which addresses answer on one, and which one every program of the user's
// drives; and how a command's bus is chosen.
#pragma once

#include <string>

#include "cardi2c/tool/buses.h"
#include "cardi2c/tool/command_line.h"

namespace cardi2c_tool {

// The bus a command works on, in the library's form: -b's, else the one the
// library chooses itself (CARDI2C_BUS, the settings, the simulated card);
// the usage error where -b names none.
ResolvedBus ChosenBus(const Invocation& call);

// The bus that scan probes: -b's or the operand's, else the chosen bus where
// that is an i2c bus; it never probes one by default, nor one that is no
// i2c bus.
ResolvedBus ScanBus(const Invocation& call);

// buses: the simulated card, the i2c adapters and the video nodes.
int Buses(const Invocation& call, const std::string& bus);
// list: the Video4Linux capture nodes, their inputs and standards.
int List(const Invocation& call, const std::string& bus);
// scan [BUS]: the addresses that answer on an i2c bus.
int Scan(const Invocation& call, const std::string& bus);

// input [N|NAME]: the video device's inputs; with one, selects it
// (VIDIOC_S_INPUT) and applies the persistent rules to it.
int Input(const Invocation& call, const std::string& bus);
// use [BUS]: the bus in use and where it was chosen; with BUS, that bus
// kept in the user's settings for every program of the user's.
int Use(const Invocation& call, const std::string& bus);

}  // namespace cardi2c_tool

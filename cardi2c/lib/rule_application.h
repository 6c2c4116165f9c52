// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// How the library applies watch rules: to every write that it carries, and
// once to the device when a rule is loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "cardi2c/lib/backend.h"
#include "common/shared_rules.h"

namespace cardi2c {

// Changes the data bytes of a write to `port` as the table's rules say:
// for each data byte, going to register t (the pointer byte plus its place),
// each rule watching t on that port applies every entry with RegA <= t <=
// RegB as (byte AND AndMask) OR OrValue, low bytes, rule after rule.
void ApplyRules(const common::SharedRuleTable& table, std::uint16_t port,
                std::span<std::uint8_t> bytes);

// Applies a rule's entries once to its device, each watched register in
// an entry's range read, changed and written back through `transfer`.
// Returns 0 when every read and write went through; else the status of
// the first that failed, with `failed` saying which ("read register
// 0x01"). A register that failed is left; the others are still tried.
std::uint16_t ApplyOnce(const SharedRule& rule,
                        const std::function<std::uint16_t(const BusRequest&)>& transfer,
                        std::string& failed);

}  // namespace cardi2c

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The rules file busrules.ini, which the program writes and the bus library
// reads: its name, its sections and keys, and how a rule's values are
// written and read back.
//
//   [Rules]
//   NORMFLIP=1                 1 while the rule exists, empty once deleted
//   [NORMFLIP]
//   WatchPort=88               the low byte of each word, two hex digits
//   WatchMask=00
//   WatchValue=00
//   WatchRegs= 01 0B 19        a blank and two digits for each register
//   Reg1=01 01 F8 06           RegA RegB AndMask OrValue, one key an entry
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/register_set.h"
#include "base/short_string.h"
#include "cardi2c.h"
#include "common/profile_file.h"

namespace common::rules_file {

inline constexpr std::string_view kFileName = "busrules.ini";
inline constexpr std::string_view kRulesSection = "Rules";
inline constexpr std::string_view kWatchPortKey = "WatchPort";
inline constexpr std::string_view kWatchMaskKey = "WatchMask";
inline constexpr std::string_view kWatchValueKey = "WatchValue";
inline constexpr std::string_view kWatchRegsKey = "WatchRegs";
// Entry keys are "Reg1" to "Reg99": at most five characters.
inline constexpr int kMaxEntryKeys = 99;
// The value under [Rules] of a rule that exists.
inline constexpr std::string_view kPresent = "1";

// "Reg" and the entry number in decimal.
base::String EntryKey(int number);
// Hex2 of the word's low byte.
base::String WordValue(std::uint16_t word);
// " 01 0B 19": a blank and two digits for each register, from 0 up, cut at
// 255 characters.
base::String WatchRegsValue(const base::RegisterSet& registers);
// "01 01 F8 06".
base::String EntryValue(const RuleEntry& entry);

// A rule as the file holds it, words whole as far as the file keeps them.
struct FileRule {
    std::uint16_t Port = 0, Mask = 0, Value = 0;
    base::RegisterSet Registers;
    std::vector<RuleEntry> Entries;  // Reg1 on, up to the first key missing
};

// Reads a rule's section; nullopt, with the reason in `why` (naming the
// key), when a watch key is missing or a value is not hexadecimal.
std::optional<FileRule> ReadRule(const ProfileText::Section& section, std::string& why);

// The names that [Rules] marks as present (a nonzero number), in file order.
std::vector<std::string> PresentRules(const ProfileText& text);

// Whether [Rules] marks the rule as present.
bool IsPresent(const ProfileAccessor& file, const base::String& name);

// The writes of a persistent rule, in the order that every writer of ours
// makes them; each goes to the file at once (or, on an accessor of
// ProfileDirectory::WriteOnce, all of one action's together), and a failed
// one throws ProfileWriteError. A rule is erased, then marked present with
// its watch keys, then given its entries one by one.
//
// Its section erased and its value under [Rules] emptied.
void EraseRule(ProfileAccessor& file, const base::String& name);
// "1" under [Rules], then WatchPort, WatchMask, WatchValue and WatchRegs.
void WriteRuleHead(ProfileAccessor& file, const base::String& name, std::uint16_t port,
                   std::uint16_t mask, std::uint16_t value, const base::RegisterSet& registers);
// Entry `number` (1 to kMaxEntryKeys) as its "RegN" key.
void WriteRuleEntry(ProfileAccessor& file, const base::String& name, int number,
                    const RuleEntry& entry);

}  // namespace common::rules_file

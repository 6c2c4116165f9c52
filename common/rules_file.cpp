// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/rules_file.h"

#include "base/hex.h"
#include "common/escaped.h"

namespace common::rules_file {

namespace {

using base::Ascii;
using base::String;

// One to four hexadecimal digits, nothing else: the profile reader's
// hexadecimal, held to the width of a word.
std::optional<std::uint16_t> ParseWord(std::string_view text) {
    // The length test comes first because four hexadecimal digits reach at most FFFF, so the cast
    // to 16 bits at the end loses nothing.
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    // The dollar sign makes the profile reader take the digits as hexadecimal: "11" becomes 17,
    // not eleven.
    const std::optional<std::int32_t> value = ParseProfileInteger("$" + std::string(text));
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

// Blank-separated words.
std::optional<std::vector<std::uint16_t>> ParseWords(std::string_view text) {
    // One bad word refuses the whole text, so a caller never gets part of a list.
    std::vector<std::uint16_t> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') {
            ++end;
        }
        const auto word = ParseWord(text.substr(at, end - at));
        if (!word) {
            return std::nullopt;
        }
        words.push_back(*word);
        at = end;
    }
    // Text that is empty or all blanks gives an empty list, not nullopt. A caller that needs a
    // certain number of words checks the size itself.
    return words;
}

}  // namespace

String EntryKey(int number) {
    return Ascii("Reg") + base::Decimal(number);
}

// A word above FF does not survive writing and reading back: 0x1234 is written as 34.
String WordValue(std::uint16_t word) {
    return base::Hex2(word);
}

// Each register takes three characters, blank included, so 85 of them fill the 255 characters and
// higher ones are cut off. The leading blank does no harm on reading, since ParseWords skips
// blanks.
String WatchRegsValue(const base::RegisterSet& registers) {
    String value;
    for (int r = 0; r < 256; ++r) {
        if (registers.Contains(static_cast<std::uint8_t>(r))) {
            value += Ascii(" ") + base::Hex2(static_cast<std::uint16_t>(r));
        }
    }
    return value;
}

// The order of the four words is the order in which ReadRule fills a RuleEntry, so the two must
// change together. An entry 0x19, 0x19, 0x00, 0xA0 becomes "19 19 00 A0".
String EntryValue(const RuleEntry& entry) {
    return base::Hex2(entry.RegA) + Ascii(" ") + base::Hex2(entry.RegB) + Ascii(" ") +
           base::Hex2(entry.AndMask) + Ascii(" ") + base::Hex2(entry.OrValue);
}

std::optional<FileRule> ReadRule(const ProfileText::Section& section, std::string& why) {
    auto read = [&](std::string_view key) {
        // A key that is absent and a key with an empty value both come back as empty text; the
        // code below does not tell them apart.
        const std::string* value = section.Value(key);
        return value != nullptr ? String::FromBytes(*value) : String();
    };
    // Why a key cannot be taken, naming it.
    auto refuse = [&](std::string_view key, const String& value, const char* what) {
        why = std::string(key) +
              (value.Empty() ? " is missing or empty" : "=" + Escaped(value.Bytes()) + " " + what);
        return std::nullopt;
    };
    FileRule rule;
    for (const auto& [key, word] :
         {std::pair{kWatchPortKey, &rule.Port}, std::pair{kWatchMaskKey, &rule.Mask},
          std::pair{kWatchValueKey, &rule.Value}}) {
        const String text = read(key);
        const auto parsed = ParseWord(text.Bytes());
        if (!parsed) {
            return refuse(key, text, "is not a hexadecimal word");
        }
        *word = *parsed;
    }
    const String watched = read(kWatchRegsKey);
    const auto registers = ParseWords(watched.Bytes());
    if (!registers) {
        return refuse(kWatchRegsKey, watched, "is not a list of hexadecimal registers");
    }
    for (std::uint16_t r : *registers) {
        // ParseWord lets through up to FFFF, but the set is indexed by a byte. Without this test
        // 0x101 would be cast to 01 and the wrong register watched.
        if (r > 0xFF) {
            return refuse(kWatchRegsKey, watched, "names a register above FF");
        }
        rule.Registers.Include(static_cast<std::uint8_t>(r));
    }
    // Entries as the program writes them: Reg1, Reg2, ... up to the first
    // that is not there; anything behind that gap is a leftover.
    for (int n = 1; n <= kMaxEntryKeys; ++n) {
        const String key = EntryKey(n);
        const String text = read(key.Bytes());
        // With Reg1 and Reg3 in the section but no Reg2, the rule gets one entry.
        if (text.Empty()) {
            break;
        }
        const auto words = ParseWords(text.Bytes());
        // The size test must stand before the indexing below; a value of blanks only is not empty
        // text, but parses to no words and is refused here.
        if (!words || words->size() != 4) {
            return refuse(key.Bytes(), text, "is not four hexadecimal words");
        }
        rule.Entries.push_back({(*words)[0], (*words)[1], (*words)[2], (*words)[3]});
    }
    return rule;
}

bool IsPresent(const ProfileAccessor& file, const String& name) {
    // The default of 0 makes a name that [Rules] does not list count as absent.
    return file.ReadInteger(String::FromBytes(kRulesSection), name, 0) != 0;
}

std::vector<std::string> PresentRules(const ProfileText& text) {
    std::vector<std::string> present;
    const ProfileText::Section* rules = text.Find(kRulesSection);
    if (rules == nullptr) {
        return present;
    }
    present.reserve(rules->Keys.size());
    for (const ProfileText::Key& key : rules->Keys) {
        // The first key of a name holds; a repeated one is passed over.
        if (rules->IsFirstOfItsName(key) && ParseProfileInteger(key.Value).value_or(0) != 0) {
            present.push_back(key.Name);
        }
    }
    return present;
}

void EraseRule(ProfileAccessor& file, const String& name) {
    // Later writes replace only the keys they name. If a rule of three entries gave way to one of
    // two without this step, the old Reg3 would follow the new Reg2 and be read as part of the
    // rule.
    file.EraseSection(name);
    file.WriteString(String::FromBytes(kRulesSection), name, String());
}

void WriteRuleHead(ProfileAccessor& file, const String& name, std::uint16_t port,
                   std::uint16_t mask, std::uint16_t value, const base::RegisterSet& registers) {
    file.WriteString(String::FromBytes(kRulesSection), name, String::FromBytes(kPresent));
    file.WriteString(name, String::FromBytes(kWatchPortKey), WordValue(port));
    file.WriteString(name, String::FromBytes(kWatchMaskKey), WordValue(mask));
    file.WriteString(name, String::FromBytes(kWatchValueKey), WordValue(value));
    file.WriteString(name, String::FromBytes(kWatchRegsKey), WatchRegsValue(registers));
}

void WriteRuleEntry(ProfileAccessor& file, const String& name, int number, const RuleEntry& entry) {
    // Numbers must run from 1 without a gap, because ReadRule stops at the first key it does not
    // find.
    file.WriteString(name, EntryKey(number), EntryValue(entry));
}

}  // namespace common::rules_file

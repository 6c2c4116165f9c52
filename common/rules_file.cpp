#include "common/rules_file.h"

#include "base/hex.h"

namespace common::rules_file {

namespace {

using base::Ascii;
using base::String;

// One to four hexadecimal digits, nothing else: the profile reader's
// hexadecimal, held to the width of a word.
std::optional<std::uint16_t> ParseWord(std::string_view text) {
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> value = ParseProfileInteger("$" + std::string(text));
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

// Blank-separated words.
std::optional<std::vector<std::uint16_t>> ParseWords(std::string_view text) {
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
    return words;
}

}  // namespace

String EntryKey(int number) {
    return Ascii("Reg") + base::Decimal(number);
}

String WordValue(std::uint16_t word) {
    return base::Hex2(word);
}

String WatchRegsValue(const base::RegisterSet& registers) {
    String value;
    for (int r = 0; r < 256; ++r) {
        if (registers.Contains(static_cast<std::uint8_t>(r))) {
            value += Ascii(" ") + base::Hex2(static_cast<std::uint16_t>(r));
        }
    }
    return value;
}

String EntryValue(const RuleEntry& entry) {
    return base::Hex2(entry.RegA) + Ascii(" ") + base::Hex2(entry.RegB) + Ascii(" ") +
           base::Hex2(entry.AndMask) + Ascii(" ") + base::Hex2(entry.OrValue);
}

std::optional<FileRule> ReadRule(const ProfileFile& file, const String& name, std::string& why) {
    auto read = [&](std::string_view key) {
        return std::string(file.ReadString(name, String::FromBytes(key), String()).Bytes());
    };
    const auto port = ParseWord(read(kWatchPortKey));
    const auto mask = ParseWord(read(kWatchMaskKey));
    const auto value = ParseWord(read(kWatchValueKey));
    const auto registers = ParseWords(read(kWatchRegsKey));
    if (!port || !mask || !value || !registers) {
        why = "has a watch key that is missing or not hexadecimal";
        return std::nullopt;
    }
    FileRule rule;
    rule.Port = *port;
    rule.Mask = *mask;
    rule.Value = *value;
    for (std::uint16_t r : *registers) {
        if (r > 0xFF) {
            why = "watches a register above FF";
            return std::nullopt;
        }
        rule.Registers.Include(static_cast<std::uint8_t>(r));
    }
    // Entries may have gaps where a write failed; they count in key order.
    for (int n = 1; n <= kMaxEntryKeys; ++n) {
        const std::string text = read(EntryKey(n).Bytes());
        if (text.empty()) {
            continue;
        }
        const auto words = ParseWords(text);
        if (!words || words->size() != 4) {
            why = "has an entry that is not four hexadecimal numbers";
            return std::nullopt;
        }
        rule.Entries.push_back({(*words)[0], (*words)[1], (*words)[2], (*words)[3]});
    }
    return rule;
}

bool IsPresent(const ProfileAccessor& file, const String& name) {
    return file.ReadInteger(String::FromBytes(kRulesSection), name, 0) != 0;
}

std::vector<std::string> PresentRules(const ProfileFile& file) {
    std::vector<std::string> present;
    for (std::string& name : file.ReadKeys(kRulesSection)) {
        if (IsPresent(file, String::FromBytes(name))) {
            present.push_back(std::move(name));
        }
    }
    return present;
}

}  // namespace common::rules_file

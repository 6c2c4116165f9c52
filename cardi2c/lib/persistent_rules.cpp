#include "persistent_rules.h"

#include <cstdio>
#include <optional>

namespace cardi2c {

namespace {

void Warn(const std::string& rule, const char* why) {
    std::fprintf(stderr, "cardi2c: rule %s in busrules.ini %s; skipped\n", rule.c_str(), why);
}

// One to four hexadecimal digits, nothing else: the profile reader's
// hexadecimal, held to the width of a word.
std::optional<std::uint16_t> ParseHexWord(std::string_view text) {
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> value =
        platform::ParseProfileInteger("$" + std::string(text));
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

// Blank-separated hexadecimal words.
std::optional<std::vector<std::uint16_t>> ParseHexList(std::string_view text) {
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
        const auto word = ParseHexWord(text.substr(at, end - at));
        if (!word) {
            return std::nullopt;
        }
        words.push_back(*word);
        at = end;
    }
    return words;
}

struct FileRule {
    std::uint16_t port = 0, mask = 0, value = 0;
    base::RegisterSet registers;
    std::vector<RuleEntry> entries;
};

std::optional<FileRule> ReadRule(const platform::ProfileFile& file, const std::string& name) {
    const base::String section = base::String::FromBytes(name);
    auto read = [&](const char* key) {
        return std::string(file.ReadString(section, base::Ascii(key), base::String()).Bytes());
    };
    FileRule rule;
    const auto port = ParseHexWord(read("WatchPort"));
    const auto mask = ParseHexWord(read("WatchMask"));
    const auto value = ParseHexWord(read("WatchValue"));
    const auto registers = ParseHexList(read("WatchRegs"));
    if (!port || !mask || !value || !registers) {
        Warn(name, "has a watch key that is missing or not hexadecimal");
        return std::nullopt;
    }
    rule.port = *port;
    rule.mask = *mask;
    rule.value = *value;
    for (std::uint16_t r : *registers) {
        if (r > 0xFF) {
            Warn(name, "watches a register above FF");
            return std::nullopt;
        }
        rule.registers.Include(static_cast<std::uint8_t>(r));
    }
    // Entries may have gaps where a write failed; they count in file order.
    for (int n = 1; n <= 99; ++n) {
        const std::string text = read(("Reg" + std::to_string(n)).c_str());
        if (text.empty()) {
            continue;
        }
        const auto words = ParseHexList(text);
        if (!words || words->size() != 4) {
            Warn(name, "has an entry that is not four hexadecimal numbers");
            return std::nullopt;
        }
        if (rule.entries.size() < CARDI2C_RULE_ENTRIES) {
            rule.entries.push_back({(*words)[0], (*words)[1], (*words)[2], (*words)[3]});
        }
    }
    return rule;
}

}  // namespace

void ApplyRules(rules::SharedRuleTable& table, std::uint16_t port, std::uint8_t* bytes,
                std::size_t count) {
    if (count < 2) {
        return;  // a pointer alone carries no data
    }
    for (int k = 1; k <= table.RulesInUse(); ++k) {
        const SharedRule& rule = table.Rule(k);
        if (rule.WatchPort != port) {
            continue;
        }
        for (std::size_t i = 1; i < count; ++i) {
            const auto target = static_cast<std::uint8_t>(bytes[0] + (i - 1));
            if (((rule.WatchRegs[target / 8] >> (target % 8)) & 1) == 0) {
                continue;
            }
            for (int n = 1; n <= rules::EntriesInUse(rule); ++n) {
                const RuleEntry& entry = rule.Entries[n - 1];
                if (entry.RegA <= target && target <= entry.RegB) {
                    bytes[i] = static_cast<std::uint8_t>((bytes[i] & (entry.AndMask & 0xFF)) |
                                                         (entry.OrValue & 0xFF));
                }
            }
        }
    }
}

std::vector<int> LoadPersistentRules(rules::SharedRuleTable& table,
                                     const platform::Profiles& profiles) {
    std::vector<int> loaded;
    const platform::ProfileFile file(profiles, "busrules.ini");
    const base::String rulesSection = base::Ascii("Rules");
    for (const std::string& name : file.ReadKeys("Rules")) {
        if (file.ReadInteger(rulesSection, base::String::FromBytes(name), 0) == 0) {
            continue;
        }
        const std::optional<FileRule> rule = ReadRule(file, name);
        if (!rule) {
            continue;
        }
        // The table keeps 40 characters of a name: replace the rule stored under them.
        const base::String shared =
            base::ShortString<CARDI2C_RULE_NAME_MAX>(base::String::FromBytes(name));
        table.DeleteSharedRule(shared);
        const int index =
            table.AddSharedRule(shared, rule->port, rule->registers, rule->mask, rule->value);
        if (index == 0) {
            Warn(name, "does not fit the full rule table");
            continue;
        }
        for (const RuleEntry& entry : rule->entries) {
            table.AddSharedEntry(index, entry.RegA, entry.RegB, entry.AndMask, entry.OrValue);
        }
        loaded.push_back(index);
    }
    return loaded;
}

void ApplyOnce(const SharedRule& rule, Backend& backend) {
    for (int n = 1; n <= rules::EntriesInUse(rule); ++n) {
        const RuleEntry& entry = rule.Entries[n - 1];
        for (unsigned reg = entry.RegA; reg <= entry.RegB && reg <= 0xFF; ++reg) {
            std::uint8_t pointer = static_cast<std::uint8_t>(reg);
            std::uint8_t value = 0;
            if (backend.Transfer({0, rule.WatchPort, 0, 1, 1, &pointer, &value}) != 0) {
                std::fprintf(stderr, "cardi2c: could not read register 0x%02X to apply a rule\n",
                             reg);
                continue;
            }
            const std::uint8_t changed[2] = {
                pointer, static_cast<std::uint8_t>((value & (entry.AndMask & 0xFF)) |
                                                   (entry.OrValue & 0xFF))};
            if (backend.Transfer({0, rule.WatchPort, 0, 2, 0, changed, nullptr}) != 0) {
                std::fprintf(stderr, "cardi2c: could not write register 0x%02X to apply a rule\n",
                             reg);
            }
        }
    }
}

}  // namespace cardi2c

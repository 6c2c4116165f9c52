// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/persistent_rules.h"

#include <string>
#include <system_error>

#include "common/escaped.h"
#include "common/warning.h"

namespace cardi2c {

namespace {

namespace rules_file = common::rules_file;

// The rule's name comes from the file and is escaped here; `why` goes out as given, so a caller
// that puts text of the file into it escapes that text first, as the check of the switches below
// does.
void Skipped(const std::string& rule, const std::string& why) {
    common::Warn("rule \"" + common::Escaped(rule) + "\" in " + std::string(rules_file::kFileName) +
                 ": " + why + "; skipped");
}

// Profile names match whatever their case: a rule loaded before under
// another spelling of the name is the same rule, and goes.
void DeleteEverySpelling(common::SharedRuleTable& table, const base::String& name) {
    // The bound is asked for again on each pass because a deletion shortens the table. A deletion
    // goes by exact name and may take a record before this one, which shifts the places behind it,
    // so the search starts over at 1; `i` advances only past a name that does not match.
    for (int i = 1; i <= table.RulesInUse();) {
        const base::String stored = common::StoredName(table.Rule(i));
        if (common::SameProfileName(stored.Bytes(), name.Bytes())) {
            table.DeleteSharedRule(stored);  // the first of that exact name: this one or earlier
            i = 1;
        } else {
            ++i;
        }
    }
}

}  // namespace

std::optional<std::vector<PersistentRule>> ReadPersistentRules(const common::Profiles& profiles) {
    const common::ProfileFile file(profiles, rules_file::kFileName);
    const common::ProfileFile::Read read = file.ReadText();
    if (!read.Text) {
        common::Warn("cannot read " + profiles.Locate(rules_file::kFileName).string() + ": " +
                     read.Why);
        return std::nullopt;
    }
    const common::ProfileText& text = *read.Text;
    // What the reader passes over, a rule among it maybe, is said.
    for (const std::size_t line : text.CutLines()) {
        common::Warn("line " + std::to_string(line) + " of " + std::string(rules_file::kFileName) +
                     " is longer than " + std::to_string(common::kLineBytes) +
                     " bytes; what stands behind them is passed over");
    }
    if (const common::ProfileText::Section* switches = text.Find(rules_file::kRulesSection)) {
        for (const common::ProfileText::Key& key : switches->Keys) {
            if (switches->IsFirstOfItsName(key) && !key.Value.empty() &&
                !common::ParseProfileInteger(key.Value)) {
                Skipped(key.Name, "its value under [" + std::string(rules_file::kRulesSection) +
                                      "], \"" + common::Escaped(key.Value) + "\", is not a number");
            }
        }
    }
    const std::vector<std::string> present = rules_file::PresentRules(text);
    std::vector<PersistentRule> rules;
    rules.reserve(present.size());
    const common::ProfileText::Section* section = nullptr;
    for (const std::string& key : present) {
        // [Rules] lists the rules mostly in the order of their sections.
        section = text.FindAfter(key, section);
        if (section == nullptr) {
            Skipped(key, "it has no section");
            continue;
        }
        std::string why;
        std::optional<rules_file::FileRule> rule = rules_file::ReadRule(*section, why);
        if (!rule) {
            Skipped(key, why);
            continue;
        }
        // The name the program gives the rule is its section's, as it wrote it.
        rules.push_back({section->Name, std::move(*rule)});
    }
    return rules;
}

std::size_t PutPersistentRules(common::SharedRuleTable& table,
                               const std::vector<PersistentRule>& rules,
                               std::vector<SharedRule>& loaded) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const PersistentRule& persistent = rules[i];
        // The table keeps 40 characters of a name.
        const base::String name =
            base::ShortString<CARDI2C_RULE_NAME_MAX>(base::String::FromBytes(persistent.Name));
        DeleteEverySpelling(table, name);
        const rules_file::FileRule& rule = persistent.Rule;
        // Written whole, with its entries (a record holds
        // CARDI2C_RULE_ENTRIES; the table drops any beyond).
        const int index = table.AddSharedRule(name, rule.Port, rule.Registers, rule.Mask,
                                              rule.Value, rule.Entries);
        if (index == 0) {
            return rules.size() - i;
        }
        loaded.push_back(table.Rule(index));
    }
    return 0;
}

void SayTableFull(std::size_t left) {
    common::Warn("the rule table is full: " + std::to_string(left) + " rules of " +
                 std::string(rules_file::kFileName) + " not loaded");
}

std::vector<SharedRule> PutPersistentRules(common::SharedRuleTable& table,
                                           const std::vector<PersistentRule>& rules) {
    std::vector<SharedRule> loaded;
    // A full table does not void the load: the rules that did fit are returned all the same, after
    // the warning.
    if (const std::size_t left = PutPersistentRules(table, rules, loaded); left != 0) {
        SayTableFull(left);
    }
    return loaded;
}

}  // namespace cardi2c

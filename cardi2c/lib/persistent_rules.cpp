#include "cardi2c/lib/persistent_rules.h"

#include <cstdio>
#include <optional>
#include <string>

#include "common/rules_file.h"

namespace cardi2c {

namespace {

namespace rules_file = common::rules_file;

void Warn(const std::string& rule, const std::string& why) {
    std::fprintf(stderr, "cardi2c: rule %s in %s %s; skipped\n", rule.c_str(),
                 std::string(rules_file::kFileName).c_str(), why.c_str());
}

}  // namespace

std::vector<int> LoadPersistentRules(common::SharedRuleTable& table,
                                     const common::Profiles& profiles) {
    std::vector<int> loaded;
    const common::ProfileFile file(profiles, rules_file::kFileName);
    for (const std::string& name : rules_file::PresentRules(file)) {
        std::string why;
        const std::optional<rules_file::FileRule> rule =
            rules_file::ReadRule(file, base::String::FromBytes(name), why);
        if (!rule) {
            Warn(name, why);
            continue;
        }
        // The table keeps 40 characters of a name: replace the rule stored under them.
        const base::String shared =
            base::ShortString<CARDI2C_RULE_NAME_MAX>(base::String::FromBytes(name));
        table.DeleteSharedRule(shared);
        const int index =
            table.AddSharedRule(shared, rule->Port, rule->Registers, rule->Mask, rule->Value);
        if (index == 0) {
            Warn(name, "does not fit the full rule table");
            continue;
        }
        // A record holds CARDI2C_RULE_ENTRIES; the table drops any beyond.
        for (const RuleEntry& entry : rule->Entries) {
            table.AddSharedEntry(index, entry.RegA, entry.RegB, entry.AndMask, entry.OrValue);
        }
        loaded.push_back(index);
    }
    return loaded;
}

}  // namespace cardi2c

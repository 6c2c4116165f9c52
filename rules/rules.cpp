#include "rules/rules.h"

#include <algorithm>

#include "base/hex.h"
#include "rules/shared_rules.h"

namespace rules {

namespace {

using base::Ascii;
using base::String;

const String kRulesSection = Ascii("Rules");

// " 01 0B 19": a blank and two digits for each register, from 0 up.
String WatchRegsValue(const base::RegisterSet& registers) {
    String value;
    for (int r = 0; r < 256; ++r) {
        if (registers.Contains(static_cast<std::uint8_t>(r))) {
            value += Ascii(" ") + base::Hex2(static_cast<std::uint16_t>(r));
        }
    }
    return value;
}

}  // namespace

void Rules::ForgetRegistered(const String& name) {
    for (int n = 1; n <= RuleRegistry::kSize; ++n) {
        if (registry_.Entry(n).Name == name) {
            registry_.Entry(n) = RegistryEntry{};
        }
    }
}

void Rules::DeleteRule(bool Persistent, const String& name) {
    if (SharedPtr() == nullptr) {
        return;
    }
    if (Persistent) {
        const auto file = profiles_.Open(kRulesFile);
        file->EraseSection(name);
        file->WriteString(kRulesSection, name, String());
        ForgetRegistered(name);
    } else {
        SharedRuleTable(*SharedPtr(), link_.RuleCapacity()).DeleteSharedRule(name);
    }
}

bool Rules::RuleExists(bool Persistent, const String& name) {
    if (SharedPtr() == nullptr) {
        return false;
    }
    if (Persistent) {
        const auto file = profiles_.Open(kRulesFile);
        return file->ReadInteger(kRulesSection, name, 0) != 0;
    }
    return SharedRuleTable(*SharedPtr(), link_.RuleCapacity()).SharedRuleExists(name);
}

RuleId Rules::AddRule(bool Persistent, const String& name, std::uint16_t port,
                      const base::RegisterSet& registers, std::uint16_t mask, std::uint16_t value) {
    if (SharedPtr() == nullptr) {
        return 0;
    }
    DeleteRule(Persistent, name);
    if (!Persistent) {
        ForgetRegistered(name);
        return SharedRuleTable(*SharedPtr(), link_.RuleCapacity())
            .AddSharedRule(name, port, registers, mask, value);
    }
    const auto file = profiles_.Open(kRulesFile);
    file->WriteString(kRulesSection, name, Ascii("1"));
    file->WriteString(name, Ascii("WatchPort"), base::Hex2(port));
    file->WriteString(name, Ascii("WatchMask"), base::Hex2(mask));
    file->WriteString(name, Ascii("WatchValue"), base::Hex2(value));
    file->WriteString(name, Ascii("WatchRegs"), WatchRegsValue(registers));
    RuleId newId = 0;
    for (int n = 1; n <= RuleRegistry::kSize; ++n) {
        newId = std::max(newId, registry_.Entry(n).ID);
    }
    ++newId;
    for (int n = 1; n <= RuleRegistry::kSize; ++n) {
        RegistryEntry& entry = registry_.Entry(n);
        if (entry.ID == 0) {
            entry = RegistryEntry{name, newId, 0};
            return newId;
        }
    }
    // A full registry: the rule is in the file, but no RuleId of it may
    // reach AddRuleEntry, which would hand it to the shared table.
    return 0;
}

void Rules::AddRuleEntry(RuleId ruleId, std::uint16_t regA, std::uint16_t regB,
                         std::uint16_t andMask, std::uint16_t orValue) {
    if (SharedPtr() == nullptr) {
        return;
    }
    for (int n = 1; n <= RuleRegistry::kSize; ++n) {
        RegistryEntry& entry = registry_.Entry(n);
        if (entry.ID == 0 || entry.ID != ruleId) {
            continue;
        }
        if (entry.RegCount >= kMaxEntryKeys) {
            return;  // "Reg" keys stop at Reg99; an earlier one is never overwritten
        }
        const auto file = profiles_.Open(kRulesFile);
        ++entry.RegCount;
        const String key = Ascii("Reg") + base::Decimal(entry.RegCount);
        const String entryValue = base::Hex2(regA) + Ascii(" ") + base::Hex2(regB) + Ascii(" ") +
                                  base::Hex2(andMask) + Ascii(" ") + base::Hex2(orValue);
        file->WriteString(entry.Name, key, entryValue);
        return;
    }
    SharedRuleTable(*SharedPtr(), link_.RuleCapacity())
        .AddSharedEntry(ruleId, regA, regB, andMask, orValue);
}

}  // namespace rules

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/table_commands.h"

#include <cstdint>
#include <cstdio>

#include "cardi2c.h"
#include "cardi2c/tool/messages.h"
#include "cardi2c_admin.h"
#include "common/escaped.h"

namespace cardi2c_tool {

namespace {

void PrintName(const SharedRule& rule) {
    const int length = rule.Name[0] > CARDI2C_RULE_NAME_MAX ? CARDI2C_RULE_NAME_MAX : rule.Name[0];
    const std::string name(reinterpret_cast<const char*>(rule.Name + 1),
                           static_cast<std::size_t>(length));
    std::printf("\"%s\"", common::Escaped(name).c_str());
}

}  // namespace

int Rules(const Invocation& /*call*/, const std::string& /*bus*/) {
    const SharedBlock* block = TORVA_GETSHAREDPTR();
    if (block == nullptr) {
        return NoBlock();
    }
    // Other programs write this table: never trust its counts further than
    // the records really reach.
    const int capacity = CARDI2C_RULE_CAPACITY;
    int count = block->RuleCount < 0 ? 0 : block->RuleCount;
    if (count > capacity) {
        count = capacity;
    }
    std::printf("count %d\n", block->RuleCount);
    for (int k = 1; k <= count; ++k) {
        const SharedRule& rule = block->RuleTable[k - 1];
        std::printf("rule %d name ", k);
        PrintName(rule);
        std::printf(" port 0x%04X mask 0x%04X value 0x%04X\n", rule.WatchPort, rule.WatchMask,
                    rule.WatchValue);
        std::printf("  watch");
        for (int r = 0; r < 256; ++r) {
            if ((rule.WatchRegs[r / 8] >> (r % 8)) & 1) {
                std::printf(" 0x%02X", r);
            }
        }
        std::putchar('\n');
        const int entries =
            rule.EntryCount > CARDI2C_RULE_ENTRIES ? CARDI2C_RULE_ENTRIES : rule.EntryCount;
        for (int n = 1; n <= entries; ++n) {
            const RuleEntry& entry = rule.Entries[n - 1];
            std::printf("  entry %d 0x%04X 0x%04X 0x%04X 0x%04X\n", n, entry.RegA, entry.RegB,
                        entry.AndMask, entry.OrValue);
        }
    }
    return 0;
}

int SetVersion(const Invocation& call, const std::string& /*bus*/) {
    SharedBlock* block = TORVA_GETSHAREDPTR();
    if (block == nullptr) {
        return NoBlock();
    }
    // Any 32-bit pattern: 0x80000000 and above read back as negative.
    block->Version = static_cast<std::int32_t>(static_cast<std::uint32_t>(call.numbers[0]));
    return 0;
}

int Fail(const Invocation& call, const std::string& /*bus*/) {
    const auto status = static_cast<std::uint16_t>(call.numbers[0]);
    const auto count = call.numbers.size() == 2 ? static_cast<std::uint32_t>(call.numbers[1]) : 1U;
    return cardi2c_inject_failure(status, count) == 0 ? 0 : NoBlock();
}

int Apply(const Invocation& /*call*/, const std::string& /*bus*/) {
    const int applied = cardi2c_apply_rules();
    if (applied == CARDI2C_APPLY_NO_BLOCK) {
        return NoBlock();
    }
    if (applied < 0) {
        return 1;  // the library has said why
    }
    std::printf("applied %d rule%s\n", applied, applied == 1 ? "" : "s");
    return 0;
}

int Reset(const Invocation& /*call*/, const std::string& /*bus*/) {
    return cardi2c_reset() == 0 ? 0 : NoBlock();
}

}  // namespace cardi2c_tool

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/table_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "cardi2c.h"
#include "cardi2c/tool/messages.h"
#include "cardi2c_admin.h"
#include "common/escaped.h"
#include "common/profile_file.h"
#include "common/shared_rules.h"
#include "common/standard_switch.h"
#include "common/windows_directory.h"

namespace cardi2c_tool {

namespace {

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Append(std::string& text, const char* format, ...) {
    char line[128];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length > 0) {
        text.append(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
    }
}

}  // namespace

std::string RulesText(SharedBlock& block) {
    const common::SharedRuleTable table(block);
    std::string text;
    // Each field read once: a program without the lock may change them.
    const std::int16_t count = common::ReadOnce(block.RuleCount);
    Append(text, "count %d\n", count);
    const int inUse = std::clamp<int>(count, 0, CARDI2C_RULE_CAPACITY);
    for (int k = 1; k <= inUse; ++k) {
        const SharedRule& rule = table.Rule(k);
        Append(text, "rule %d name \"", k);
        text += common::Escaped(common::StoredName(rule).Bytes());
        Append(text, "\" port 0x%04X mask 0x%04X value 0x%04X\n", rule.WatchPort, rule.WatchMask,
               rule.WatchValue);
        text += "  watch";
        for (int r = 0; r < 256; ++r) {
            if (common::Watches(rule, static_cast<std::uint8_t>(r))) {
                Append(text, " 0x%02X", r);
            }
        }
        text += '\n';
        const int entries = common::EntriesInUse(rule);
        for (int n = 1; n <= entries; ++n) {
            const RuleEntry& entry = rule.Entries[n - 1];
            Append(text, "  entry %d 0x%04X 0x%04X 0x%04X 0x%04X\n", n, entry.RegA, entry.RegB,
                   entry.AndMask, entry.OrValue);
        }
    }
    return text;
}

int Rules(const Invocation& /*call*/, const std::string& /*bus*/) {
    // The table is read under the block's lock, so that it is one moment of
    // it, and printed after: a slow reader of the output holds up no other
    // user of the block.
    const bool locked = cardi2c_lock_block() == 0;
    SharedBlock* block = TORVA_GETSHAREDPTR();
    const std::string text = block != nullptr ? RulesText(*block) : std::string();
    if (locked) {
        cardi2c_unlock_block();
    }
    if (block == nullptr) {
        return NoBlock();
    }
    std::fputs(text.c_str(), stdout);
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
    // A rule counts as applied only when its writes went through; the
    // library has said of each other one what failed, on which device.
    int failed = 0;
    const int loaded = cardi2c_apply_rules_counted(&failed);
    if (loaded == CARDI2C_APPLY_NO_BLOCK) {
        return NoBlock();
    }
    if (loaded < 0) {
        return 1;  // the library has said why
    }
    const int applied = loaded - failed;
    std::printf("applied %d rule%s\n", applied, applied == 1 ? "" : "s");
    if (failed > 0) {
        std::fprintf(stderr, "cardi2c: %d rule%s could not be applied\n", failed,
                     failed == 1 ? "" : "s");
        return 1;
    }
    return 0;
}

int Reset(const Invocation& /*call*/, const std::string& /*bus*/) {
    return cardi2c_reset() == 0 ? 0 : NoBlock();
}

int Startup(const Invocation& call, const std::string& /*bus*/) {
    // As the check box: without a block there is no rule to keep.
    if (TORVA_GETSHAREDPTR() == nullptr) {
        return NoBlock();
    }
    const common::Profiles profiles(common::WindowsDirectory());
    if (call.operands.empty()) {
        std::puts(common::StartupSecamRuleSet(profiles) ? "secam" : "off");
        return 0;
    }
    const bool on = std::tolower(static_cast<unsigned char>(call.operands[0][0])) == 's';
    try {
        common::SetStartupSecamRule(profiles, on);
    } catch (const common::ProfileWriteError& error) {
        std::fprintf(stderr, "cardi2c: %s (in %s)\n", error.what(),
                     common::WindowsDirectory().c_str());
        return 1;
    }
    return 0;
}

}  // namespace cardi2c_tool

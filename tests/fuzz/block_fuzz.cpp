// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The block as a mapping that another program writes: between the library's
// and the programs' operations on it (the table's edits, the rule
// application, the tool's listing and rewrite, the undo record's save and
// restore, the persistent rules' loading), another program stores words
// anywhere in the block and in the undo record. Nothing may reach outside
// either (AddressSanitizer sees their ends: each is exactly its size), and
// what the table says of itself stays within its records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cardi2c/lib/persistent_rules.h"
#include "cardi2c/lib/rule_application.h"
#include "cardi2c/lib/sim_backend.h"
#include "cardi2c/lib/undo_record.h"
#include "cardi2c/tool/registers.h"
#include "cardi2c/tool/table_commands.h"
#include "common/shared_rules.h"

namespace {

// Five bytes an operation: its kind, an offset or index word, a value word.
struct Operation {
    std::uint8_t kind;
    std::uint16_t at;
    std::uint16_t word;
};

// Stores a word where another program would, without the lock.
void StoreWord(std::uint8_t* bytes, std::size_t size, std::uint16_t at, std::uint16_t word) {
    const std::size_t offset = at % (size - 1);
    std::memcpy(bytes + offset, &word, sizeof word);
}

std::vector<cardi2c::PersistentRule> FileRules(std::uint16_t word) {
    common::rules_file::FileRule rule;
    rule.Port = 0x88;
    rule.Registers = base::RegisterSet{0x01, static_cast<std::uint8_t>(word)};
    rule.Entries = {{0x01, 0x01, 0xF8, 0x06}, {word, word, 0x00, word}};
    return {{"NORMFLIP", rule}, {std::string(1 + word % 60, 'R'), rule}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(data[0], (size - 1) / 5);
    const std::uint8_t* content = data + 1 + count * 5;
    const std::size_t contentSize = size - 1 - count * 5;

    auto block = std::make_unique<std::uint8_t[]>(sizeof(SharedBlock));
    std::memset(block.get(), 0, sizeof(SharedBlock));
    std::memcpy(block.get(), content, std::min(contentSize, sizeof(SharedBlock)));
    auto undo = std::make_unique<std::uint8_t[]>(sizeof(cardi2c::UndoRecord));
    std::memset(undo.get(), 0, sizeof(cardi2c::UndoRecord));
    if (contentSize > sizeof(SharedBlock)) {
        std::memcpy(undo.get(), content + sizeof(SharedBlock),
                    std::min(contentSize - sizeof(SharedBlock), sizeof(cardi2c::UndoRecord)));
    }
    auto& shared = *reinterpret_cast<SharedBlock*>(block.get());
    auto& record = *reinterpret_cast<cardi2c::UndoRecord*>(undo.get());
    common::SharedRuleTable table(shared);
    cardi2c::LibraryState state{};
    cardi2c::PowerOn(state);
    cardi2c::SimBackend backend(cardi2c::FixedState(state));
    const base::RegisterSet watched{0x01, 0x0B, 0x19};

    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* op = data + 1 + i * 5;
        const Operation operation{op[0], static_cast<std::uint16_t>(op[1] | op[2] << 8),
                                  static_cast<std::uint16_t>(op[3] | op[4] << 8)};
        const base::String name = base::String::FromBytes(
            std::string_view(reinterpret_cast<const char*>(op + 1), operation.kind >> 6));
        switch (operation.kind % 12) {
            case 0:  // another program, in the block
                StoreWord(block.get(), sizeof(SharedBlock), operation.at, operation.word);
                break;
            case 1:  // another program, in the undo record
                StoreWord(undo.get(), sizeof(cardi2c::UndoRecord), operation.at, operation.word);
                break;
            case 2:
                table.AddSharedRule(name, operation.word, watched, operation.word, operation.at);
                break;
            case 3:
                table.AddSharedEntry(static_cast<std::int16_t>(operation.at), operation.word,
                                     operation.word, operation.at, operation.word);
                break;
            case 4:
                table.DeleteSharedRule(name);
                break;
            case 5: {
                std::uint8_t bytes[4] = {static_cast<std::uint8_t>(operation.at),
                                         static_cast<std::uint8_t>(operation.word),
                                         static_cast<std::uint8_t>(operation.word >> 8), 0};
                cardi2c::ApplyRules(table, 0x88, bytes);
                break;
            }
            case 6:
                cardi2c::SaveTable(record, shared);
                break;
            case 7:
                cardi2c::Restore(record, shared);
                break;
            case 8:
                (void)cardi2c_tool::RulesText(shared);
                break;
            case 9:
                (void)cardi2c_tool::RewriteByRules(shared, 0x88,
                                                   static_cast<std::uint8_t>(operation.at),
                                                   static_cast<std::uint8_t>(operation.word));
                break;
            case 10:
                for (const SharedRule& rule :
                     cardi2c::PutPersistentRules(table, FileRules(operation.word))) {
                    std::string failed;
                    cardi2c::ApplyOnce(
                        rule, [&](const BusRequest& request) { return backend.Transfer(request); },
                        failed);
                }
                break;
            default:
                (void)table.SharedRuleExists(name);
                break;
        }
        // What the table says of itself stays within its records.
        const int inUse = table.RulesInUse();
        if (inUse < 0 || inUse > CARDI2C_RULE_CAPACITY) {
            std::abort();
        }
        for (int k = 1; k <= inUse; ++k) {
            const int entries = common::EntriesInUse(table.Rule(k));
            if (entries < 0 || entries > CARDI2C_RULE_ENTRIES ||
                common::StoredName(table.Rule(k)).Length() > CARDI2C_RULE_NAME_MAX) {
                std::abort();
            }
        }
    }
    return 0;
}

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The undo record of the rule table: the table as it was when the block's
// lock was taken for an edit, kept in a shared object of its own beside the
// block (the block keeps its size and layout). A program that ends while it
// holds the lock, killed or crashed halfway through an edit, leaves the
// record marked; the next program that takes the lock puts the table back
// as it was before that edit. A completed edit leaves the table's bytes as
// the edit made them, and the record unmarked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cardi2c.h"

namespace cardi2c {

inline constexpr std::uint32_t kUndoMark = 0x4F444E55;  // set last, once the copy is whole

struct UndoRecord {
    std::uint32_t Mark;    // kUndoMark while an edit may be under way
    std::uint32_t Length;  // bytes of the block saved, from its start
    std::uint8_t Saved[sizeof(SharedBlock)];
};

static_assert(offsetof(UndoRecord, Saved) == 8, "the record's header is two words");
static_assert(sizeof(UndoRecord) == 15440, "the record keeps its size across versions");

// Copies the block's header and the rules in use into the record, then marks
// it: a record that is not marked was never whole.
void SaveTable(UndoRecord& record, const SharedBlock& block);

// Ends an edit: the table is whole as it stands.
void Commit(UndoRecord& record);

// Why a marked record cannot be put back, as a record of SaveTable's is
// never: a rule count outside 0..CARDI2C_RULE_CAPACITY, a length other
// than the header and the rules that its count counts, a version other
// than CARDI2C_VERSION, a rule whose name is longer than
// CARDI2C_RULE_NAME_MAX or that has more than CARDI2C_RULE_ENTRIES entries.
// Empty when it can; the words are a literal, nothing is allocated.
std::string_view Refusal(const UndoRecord& record);

// When the record is marked (its edit never ended), checks it (Refusal),
// puts the saved rules, then the header (the version and the rule count) into
// the block, and unmarks the record; true when it did. A record that the
// check refuses is unmarked and left alone, and said on stderr in one line
// that names the record of the block `blockName`: the table stays as the
// program that ended left it.
bool Restore(UndoRecord& record, SharedBlock& block, std::string_view blockName = {});

}  // namespace cardi2c

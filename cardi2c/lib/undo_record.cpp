// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/undo_record.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/shared_rules.h"
#include "common/warning.h"

namespace cardi2c {

namespace {

constexpr std::size_t kHeader = offsetof(SharedBlock, RuleTable);

std::atomic_ref<std::uint32_t> MarkOf(UndoRecord& record) {
    return std::atomic_ref<std::uint32_t>(record.Mark);
}

// Copies in pieces that the C library moves with vector registers. Its one
// large move (rep movsb, past a few kilobytes) runs some 30 times slower
// when the target lies a few bytes past the source's offset in the page,
// as the record's Saved lies eight bytes past the block it keeps. The call
// goes through a pointer that the compiler cannot see through: inlined, a
// piece becomes a rep movsq of its own, no faster.
void CopyInPieces(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
    constexpr std::size_t kPiece = 1024;
    void* (*volatile const copy)(void*, const void*, std::size_t) = std::memcpy;
    for (std::size_t done = 0; done < length; done += kPiece) {
        copy(to + done, from + done, std::min(kPiece, length - done));
    }
}

// Programs without the lock read the block meanwhile: each step reaches
// memory before the next one does.
void StepDone() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// A field of a saved block, read from wherever it lies.
template <typename T>
T Field(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Refusal, with the length read once by the caller.
std::string_view RefusalAt(const UndoRecord& record, std::size_t length) {
    const auto count = Field<std::int16_t>(record.Saved + offsetof(SharedBlock, RuleCount));
    const auto version = Field<std::int32_t>(record.Saved + offsetof(SharedBlock, Version));
    if (count < 0 || count > CARDI2C_RULE_CAPACITY) {
        return "its rule count is outside 0 to 64";
    }
    // SaveTable keeps the header and the rules that its count counts.
    if (length != kHeader + static_cast<std::size_t>(count) * sizeof(SharedRule)) {
        return "its length is not that of its rules";
    }
    if (version != CARDI2C_VERSION) {
        return "its version is not this library's";
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        const std::uint8_t* rule = record.Saved + kHeader + k * sizeof(SharedRule);
        if (rule[offsetof(SharedRule, Name)] > CARDI2C_RULE_NAME_MAX) {
            return "one of its rules has a name longer than 40 characters";
        }
        if (Field<std::uint16_t>(rule + offsetof(SharedRule, EntryCount)) > CARDI2C_RULE_ENTRIES) {
            return "one of its rules has more than 20 entries";
        }
    }
    return {};
}

}  // namespace

void SaveTable(UndoRecord& record, const SharedBlock& block) {
    const int inUse = std::clamp<int>(common::ReadOnce(block.RuleCount), 0, CARDI2C_RULE_CAPACITY);
    const std::size_t length = kHeader + static_cast<std::size_t>(inUse) * sizeof(SharedRule);
    record.Length = static_cast<std::uint32_t>(length);
    CopyInPieces(record.Saved, reinterpret_cast<const std::uint8_t*>(&block), length);
    // The count as saved is the count of the rules saved, whatever the
    // block's count said.
    const auto saved = static_cast<std::int16_t>(inUse);
    std::memcpy(record.Saved + offsetof(SharedBlock, RuleCount), &saved, sizeof saved);
    MarkOf(record).store(kUndoMark, std::memory_order_release);
}

void Commit(UndoRecord& record) {
    MarkOf(record).store(0, std::memory_order_release);
}

std::string_view Refusal(const UndoRecord& record) {
    return RefusalAt(record, common::ReadOnce(record.Length));
}

bool Restore(UndoRecord& record, SharedBlock& block, std::string_view blockName) {
    if (MarkOf(record).load(std::memory_order_acquire) != kUndoMark) {
        return false;
    }
    // Read once, checked, and used as checked: another program may write
    // the record meanwhile.
    const std::size_t length = common::ReadOnce(record.Length);
    if (const std::string_view why = RefusalAt(record, length); !why.empty()) {
        Commit(record);
        // Under the lock: said from room on the stack, nothing allocated.
        char line[512];
        std::snprintf(line, sizeof line,
                      "undo record %.*s.undo is not restored: %.*s; the rule table stays as the "
                      "program that ended left it",
                      static_cast<int>(blockName.size()), blockName.data(),
                      static_cast<int>(why.size()), why.data());
        common::Warn(line);
        return false;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(&block);
    // In the order of the table's own steps: the rules, then the header
    // (the version and the count that makes them the table's).
    std::memcpy(bytes + kHeader, record.Saved + kHeader, length - kHeader);
    StepDone();
    static_assert(offsetof(SharedBlock, Version) == 0 && offsetof(SharedBlock, RuleCount) == 4,
                  "the header is the version and the count");
    std::memcpy(bytes, record.Saved, kHeader);
    StepDone();
    Commit(record);
    return true;
}

}  // namespace cardi2c

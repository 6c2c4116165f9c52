// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/undo_record.h"

#include <algorithm>
#include <atomic>
#include <cstring>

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

}  // namespace

void SaveTable(UndoRecord& record, const SharedBlock& block) {
    const int inUse = std::clamp<int>(block.RuleCount, 0, CARDI2C_RULE_CAPACITY);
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

bool Restore(UndoRecord& record, SharedBlock& block) {
    if (MarkOf(record).load(std::memory_order_acquire) != kUndoMark) {
        return false;
    }
    const std::size_t length = record.Length;
    if (length < kHeader || length > sizeof(SharedBlock) ||
        (length - kHeader) % sizeof(SharedRule) != 0) {
        Commit(record);
        return false;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(&block);
    // In the order of the table's own steps: the rules, then the count
    // that makes them the table's.
    std::memcpy(bytes + kHeader, record.Saved + kHeader, length - kHeader);
    StepDone();
    std::memcpy(bytes + offsetof(SharedBlock, Version),
                record.Saved + offsetof(SharedBlock, Version), sizeof block.Version);
    std::memcpy(bytes + offsetof(SharedBlock, RuleCount),
                record.Saved + offsetof(SharedBlock, RuleCount), sizeof block.RuleCount);
    StepDone();
    Commit(record);
    return true;
}

}  // namespace cardi2c

// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/library_state.h"

#include <atomic>
#include <cstring>

#include "common/decoder.h"

namespace cardi2c {

void PowerOn(LibraryState& state) {
    state.FailStatus = 0;
    state.FailCount = 0;
    std::memset(state.DecoderRegisters, 0, sizeof state.DecoderRegisters);
    state.DecoderRegisters[common::FormatRegister] = common::kPowerOnFormat;
    state.DecoderPointer = 0;
    std::memset(state.VideoRegisters, 0, sizeof state.VideoRegisters);
    state.VideoRegisters[common::FormatRegister] = common::kPowerOnFormat;
    state.VideoPointer = 0;
    std::memset(state.VideoSwitches, 0, sizeof state.VideoSwitches);
}

void PowerOn(SharedObject& object) {
    MagicOf(object).store(0, std::memory_order_relaxed);
    std::memset(&object.Block, 0, sizeof object.Block);
    object.Block.Version = CARDI2C_VERSION;
    object.Block.RuleCount = 0;
    PowerOn(object.State);
    MagicOf(object).store(kStateMagic, std::memory_order_release);
}

void Reset(SharedObject& object) {
    object.Block.RuleCount = 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Every record as at boot, all zero; one that is so already is left
    // alone (most of the table, which then stays out of the caches).
    static constexpr SharedRule kEmpty{};
    for (SharedRule& rule : object.Block.RuleTable) {
        if (std::memcmp(&rule, &kEmpty, sizeof rule) != 0) {
            std::memcpy(&rule, &kEmpty, sizeof rule);
        }
    }
    object.Block.Version = CARDI2C_VERSION;
    PowerOn(object.State);
}

}  // namespace cardi2c

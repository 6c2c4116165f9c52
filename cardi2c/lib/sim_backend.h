// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The simulated card: one video decoder at 0x88 with 256 registers.
#pragma once

#include "cardi2c/lib/backend.h"
#include "cardi2c/lib/library_state.h"

namespace cardi2c {

class SimBackend final : public Backend {
  public:
    // The decoder's registers and register pointer live in `state`, which is
    // shared memory when the block exists, so that every program sees one
    // decoder.
    explicit SimBackend(StateSource state) : state_(std::move(state)) {}
    std::uint16_t Transfer(const BusRequest& request) override;

  private:
    StateSource state_;
};

}  // namespace cardi2c

// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The registry of the persistent rules that this run has made.
#pragma once

#include <array>
#include <cstdint>

#include "base/short_string.h"

namespace rules {

struct RegistryEntry {
    base::String Name;
    std::int32_t ID = 0;  // 0 marks a free entry
    std::int16_t RegCount = 0;
};

class RuleRegistry {
  public:
    static constexpr int kSize = 50;

    // Every entry free: empty name, ID 0, RegCount 0.
    void Clear() { entries_.fill(RegistryEntry{}); }

    // Entry n, from 1 to kSize.
    RegistryEntry& Entry(int n) { return entries_.at(static_cast<std::size_t>(n - 1)); }
    const RegistryEntry& Entry(int n) const { return entries_.at(static_cast<std::size_t>(n - 1)); }

  private:
    std::array<RegistryEntry, kSize> entries_{};
};

}  // namespace rules

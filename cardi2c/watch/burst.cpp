// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/watch/burst.h"

#include <algorithm>

namespace cardi2c_watch {

bool Burst::Add(Clock::time_point now, const std::string& bus) {
    const bool begins = !pending_;
    if (begins) {
        pending_ = true;
        first_ = now;
        events_ = 0;
    }
    ++events_;
    bus_ = bus;
    // Every event moves the apply to 100 ms after itself, capped at one second after the first: in
    // an unbroken burst, an event at 950 ms leaves it due at 1000, not 1050.
    due_ = std::min(now + kSettle, first_ + kBurstBound);
    return begins;
}

int Burst::WaitMilliseconds(Clock::time_point now) const {
    if (!pending_) {
        return -1;
    }
    if (due_ <= now) {
        return 0;
    }
    // Rounding down would turn the last 0.4 ms into 0, a wait that ends before Due() agrees.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due_ - now).count());
}

std::optional<std::string> Burst::Due(Clock::time_point now) {
    if (!pending_ || now < due_) {
        return std::nullopt;
    }
    // events_ keeps its count until the next burst begins.
    pending_ = false;
    return bus_;
}

}  // namespace cardi2c_watch

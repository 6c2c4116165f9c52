// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A burst of events that each call for an apply (a card brings several
// nodes, a driver's reset a remove and an add, a flapping cable brings
// them without end) ends in one apply: a short while after its last event,
// and never later than a bound after its first, however long it lasts.
// The burst is said once, at its first event.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace cardi2c_watch {

using Clock = std::chrono::steady_clock;

// How long a burst waits for its next event before its apply.
inline constexpr Clock::duration kSettle = std::chrono::milliseconds(100);
// How long after its first event a burst is applied at the latest.
inline constexpr Clock::duration kBurstBound = std::chrono::seconds(1);

class Burst {
  public:
    // An event at `now` that calls for an apply to `bus` (the choice as it
    // is now: the last event's holds). True when it begins a burst: the
    // event to be said.
    bool Add(Clock::time_point now, const std::string& bus);
    // How long a wait for the next event may last: -1 (for ever) without a
    // burst, else the milliseconds to its apply, rounded up.
    int WaitMilliseconds(Clock::time_point now) const;
    // The bus to apply to when the burst's apply is due at `now`, which
    // ends the burst; nullopt when there is none or it is not due yet.
    std::optional<std::string> Due(Clock::time_point now);
    // The events of the burst so far.
    int Events() const { return events_; }

  private:
    bool pending_ = false;
    Clock::time_point first_{};
    Clock::time_point due_{};
    std::string bus_;
    int events_ = 0;
};

}  // namespace cardi2c_watch

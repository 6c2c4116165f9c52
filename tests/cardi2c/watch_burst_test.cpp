// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/watch/burst.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace {

using cardi2c_watch::Burst;
using cardi2c_watch::Clock;
using std::chrono::milliseconds;

// What the watcher does with a burst on a clock of the test's own: the
// events at their times (milliseconds), each waited for as the watcher's
// loop waits (for the next event or the burst's apply, whichever comes
// first).
struct Outcome {
    std::vector<long> applies;  // when, in milliseconds
    int said = 0;               // the events that were said
};

Outcome RunBurst(const std::vector<long>& events) {
    Outcome outcome;
    Burst burst;
    const Clock::time_point start{};
    long now = 0;
    for (std::size_t next = 0;
         next < events.size() || burst.WaitMilliseconds(start + milliseconds(now)) >= 0;) {
        const int wait = burst.WaitMilliseconds(start + milliseconds(now));
        const bool eventFirst = next < events.size() && (wait < 0 || events[next] <= now + wait);
        now = eventFirst ? events[next] : now + wait;
        if (eventFirst) {
            outcome.said += burst.Add(start + milliseconds(now), "v4l2:/dev/video0") ? 1 : 0;
            ++next;
        }
        if (const auto due = burst.Due(start + milliseconds(now))) {
            EXPECT_EQ(*due, "v4l2:/dev/video0");
            outcome.applies.push_back(now);
        }
    }
    return outcome;
}

// Events every `every` milliseconds, `count` of them, from 0.
std::vector<long> Every(long every, int count) {
    std::vector<long> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(every * i);
    }
    return times;
}

struct BurstCase {
    const char* name;
    std::vector<long> events;
    std::vector<long> applies;
    int said;
};

class Bursts : public ::testing::TestWithParam<BurstCase> {};

// An apply 100 ms after a burst's last event, and at the latest a second
// after its first, however long it lasts; each burst said once.
TEST_P(Bursts, EndInOneApplyWithinTheBoundAndAreSaidOnce) {
    const Outcome outcome = RunBurst(GetParam().events);
    EXPECT_EQ(outcome.applies, GetParam().applies);
    EXPECT_EQ(outcome.said, GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Watcher, Bursts,
    ::testing::Values(BurstCase{"OneEvent", {0}, {100}, 1},
                      BurstCase{"ANodeAndItsLinks", {0, 5, 10}, {110}, 1},
                      BurstCase{"ARemoveAndAnAdd", {0, 60}, {160}, 1},
                      BurstCase{"TwoBurstsApart", {0, 500}, {100, 600}, 2},
                      // 100 events 50 ms apart (5 s): an apply each second, not one at the end.
                      BurstCase{"HundredEventsFiftyMillisecondsApart",
                                Every(50, 100),
                                {1000, 2050, 3100, 4150, 5050},
                                5},
                      // Without end: the bound holds from each burst's first event.
                      BurstCase{"AFlappingCable", Every(10, 300), {1000, 2010, 3020}, 3}),
    testing_support::CaseName());

TEST(Burst, WaitsForEverWithoutOneAndCountsItsEvents) {
    Burst burst;
    const Clock::time_point start{};
    EXPECT_EQ(burst.WaitMilliseconds(start), -1);
    EXPECT_FALSE(burst.Due(start + std::chrono::hours(1)));
    EXPECT_TRUE(burst.Add(start, "sim"));
    EXPECT_FALSE(burst.Add(start + milliseconds(30), "/dev/i2c-1"));  // the choice changed
    EXPECT_EQ(burst.Events(), 2);
    EXPECT_EQ(burst.WaitMilliseconds(start + milliseconds(30)), 100);
    EXPECT_EQ(burst.WaitMilliseconds(start + std::chrono::microseconds(129'500)), 1);  // rounded up
    EXPECT_FALSE(burst.Due(start + milliseconds(129)));
    EXPECT_EQ(burst.Due(start + milliseconds(130)), "/dev/i2c-1");  // the last event's choice
    EXPECT_EQ(burst.WaitMilliseconds(start + milliseconds(130)), -1);
    EXPECT_FALSE(burst.Due(start + milliseconds(131)));
}

}  // namespace

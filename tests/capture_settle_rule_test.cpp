// The settle rule learns from the bursts of the last second: the gaps seen
// inside them, waits cut short, waits that hit their bound; what it learns
// stays within its limits and is forgotten a second later.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/x11/settle_rule.h"

namespace {

using platform::dxgi::SettleRule;

// One frame at 60 Hz, in microseconds. The limits expected below come from it: a fifth is 3333 for
// the quiet, three fifths is 10000 for the bound.
constexpr std::int64_t kIntervalUs = 16'667;

SettleRule::Burst burst(std::int64_t span, std::int64_t gap, bool cut = false, bool bound = false,
                        std::int64_t quietUsed = SettleRule::kQuietUs, std::int64_t mostUsed = SettleRule::kMostUs) {
    SettleRule::Burst b;
    b.spanUs = span;
    b.largestGapUs = gap;
    // A burst that ended at its bound counts as cut too, so passing bound alone sets both flags.
    b.cut = cut || bound;
    b.endedAtBound = bound;
    b.quietUsedUs = quietUsed;
    b.mostUsedUs = mostUsed;
    return b;
}

TEST(SettleRule, WhatTheBurstsOfTheLastSecondShowSetsTheWait) {
    struct Case {
        const char* name;
        std::vector<SettleRule::Burst> bursts;  // 16 ms apart
        std::int64_t quiet;
        std::int64_t most;
    };
    // The figures follow from the bursts. A largest gap of 1200 gives a quiet of 1200 * 3 / 2 =
    // 1800, and a span of 4000 then gives a bound of (4000 + 1800) * 5 / 4 = 7250. With the quiet
    // at its floor, a span of 3000 gives (3000 + 750) * 5 / 4 = 4687, rounded down. The bound is
    // also at least twice the quiet: 3333 goes with 6666.
    const Case cases[] = {
        {"no history: the short wait", {}, 750, 3000},
        {"a window's small changes keep it", {burst(200, 80), burst(300, 120), burst(100, 0)}, 750, 3000},
        {"gaps of 1.2 ms inside a frame: 1.8 ms of quiet", {burst(4000, 1200), burst(3000, 900)}, 1800, 7250},
        {"a cut wait doubles the quiet", {burst(500, 300, true)}, 1500, 3000},
        {"cut again at the doubled quiet", {burst(500, 300, true), burst(2500, 300, true, false, 1500)}, 3000, 6000},
        {"cuts never take the quiet past a fifth of the interval",
         {burst(500, 300, true, false, 3000), burst(500, 300, true, false, 3333)},
         3333,
         6666},
        {"a wait ended at its bound grows the bound", {burst(3000, 400, false, true)}, 750, 4687},
        {"and never past three fifths of the interval",
         {burst(3000, 400, false, true, 750, 8000), burst(9900, 400, false, true, 750, 9000)},
         750,
         10000},
        {"the longest burst of the second decides", {burst(6000, 500), burst(200, 50), burst(200, 50)}, 750, 8437},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettleRule rule(kIntervalUs);
        std::int64_t now = 5'000'000;
        for (const auto& b : c.bursts) rule.record(now += 16'000, b);
        EXPECT_EQ(rule.quietUs(now), c.quiet);
        EXPECT_EQ(rule.mostUs(now), c.most);
    }
}

TEST(SettleRule, WhatWasLearnedIsForgottenASecondLater) {
    SettleRule rule(kIntervalUs);
    const std::int64_t start = 1'000'000;
    // Two readings of this burst agree on 3000: its gap of 2000 times one and a half, and its used
    // quiet of 1500 doubled for the cut.
    rule.record(start, burst(9000, 2000, true, false, 1500));
    EXPECT_EQ(rule.quietUs(start + 999'000), 3000);
    // Small bursts meanwhile do not keep the long wait alive.
    rule.record(start + 500'000, burst(200, 50));
    // The long burst is now one microsecond older than a second. The small one still counts, but
    // its figures lie below the floors.
    EXPECT_EQ(rule.quietUs(start + 1'000'001), SettleRule::kQuietUs);
    EXPECT_EQ(rule.mostUs(start + 1'000'001), SettleRule::kMostUs);
}

TEST(SettleRule, TheLimitsFollowTheInterval) {
    for (std::int64_t interval : {8'333, 16'667, 33'333}) {
        SCOPED_TRACE(interval);
        SettleRule rule(interval);
        std::int64_t now = 0;
        for (int i = 0; i < 20; ++i) {
            now += interval;
            // The rule's own answers go back in as the waits used, so they would keep growing if
            // no limit held them.
            rule.record(now, burst(interval * 2, interval, true, true, rule.quietUs(now), rule.mostUs(now)));
        }
        // For 8333 the limits are 1666 and 4999, already above the floors of 750 and 3000, so the
        // interval's share decides in all three cases.
        EXPECT_EQ(rule.quietUs(now), std::max<std::int64_t>(SettleRule::kQuietUs, interval / 5));
        EXPECT_EQ(rule.mostUs(now), std::max<std::int64_t>(SettleRule::kMostUs, interval * 3 / 5));
        EXPECT_LT(rule.mostUs(now), interval);
    }
}

}  // namespace

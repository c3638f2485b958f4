#include <gtest/gtest.h>

#include "app/sender.h"
#include "stream/pacing.h"

namespace {

TEST(Pacing, DueTimeIsEightyFivePercentOfTheIntervalTimesTheSkipFactor) {
    struct Case {
        int fps;
        int skip;
        std::uint64_t due;
    };
    for (const Case& c : {Case{60, 1, 14166}, Case{60, 2, 28332}, Case{60, 4, 56664}, Case{30, 1, 28333},
                          Case{30, 2, 56666}, Case{30, 4, 113332}, Case{240, 1, 3541}, Case{1, 4, 3'400'000}}) {
        std::uint64_t interval = 1'000'000u / static_cast<unsigned>(c.fps);
        EXPECT_EQ(pacing::dueUs(interval, c.skip), c.due) << c.fps << " pictures/s, skip " << c.skip;
    }
}

TEST(Pacing, TimeoutFollowsWhatWaitsAndWhatTheEncoderHolds) {
    struct Case {
        const char* what;
        bool waiting;
        int inFlight;
        bool async;
        int credits;
        std::uint64_t elapsed;
        unsigned timeout;
    };
    const std::uint64_t due = 14166;
    const Case cases[] = {
        {"idle, encoder empty", false, 0, false, 0, 0, 20},
        {"idle, encoder holds pictures", false, 2, false, 0, 0, 1},
        {"waiting, encoder holds pictures", true, 1, false, 0, 0, 1},
        {"waiting for an async encoder without requests", true, 0, true, 0, 0, 1},
        {"waiting and already due", true, 0, false, 0, due, 1},
        {"waiting, 14.166 ms to go rounds up", true, 0, false, 0, 0, 15},
        {"waiting, 1 us to go is 1 ms", true, 0, false, 0, due - 1, 1},
        {"waiting, exactly 4 ms to go", true, 0, false, 0, due - 4000, 4},
        {"waiting, async encoder with a request", true, 0, true, 1, 4166, 10},
    };
    for (const Case& c : cases) {
        Sender s;
        s.inFlight = c.inFlight;
        s.encoderAsync = c.async;
        s.inputCredits = c.credits;
        pacing::State state;
        state.pictureWaiting = c.waiting;
        state.lastEncodeUs = 1'000'000;
        EXPECT_EQ(pacing::acquireTimeoutMs(s, state, due, 1'000'000 + c.elapsed), c.timeout) << c.what;
    }
}

TEST(Pacing, EncoderReadiness) {
    Sender s;
    EXPECT_TRUE(pacing::encoderReady(s)) << "a synchronous encoder is always ready";
    s.encoderAsync = true;
    s.options.depth = 2;
    s.inFlight = 1;
    EXPECT_TRUE(pacing::encoderReady(s)) << "fewer pictures inside than the depth";
    s.inFlight = 2;
    EXPECT_FALSE(pacing::encoderReady(s)) << "full and not asked";
    s.inputCredits = 1;
    EXPECT_TRUE(pacing::encoderReady(s)) << "an open input request";
}

}  // namespace

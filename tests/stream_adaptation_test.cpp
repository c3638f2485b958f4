#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/log.h"
#include "app/sender.h"
#include "stream/adaptation.h"
#include "test_support.h"

namespace {

// The time of each step is given to it, so the windows pass without
// waiting and without a clock of the tests' own: these run on Windows too.
class Adaptation : public ::testing::Test {
protected:
    // One 2-second window in which `sends` pictures took `msEach` each.
    void window(LinkAdaptation& a, int sends, double msEach) {
        sender.linkSendCount = static_cast<std::uint64_t>(sends);
        sender.linkSendUsTotal = static_cast<std::uint64_t>(sends * msEach * 1000.0 + 0.5);
        a.step(sender, a.windowStartUs + 2'000'000);
    }

    LinkAdaptation make(int fps) {
        sender.options.fps = fps;
        return LinkAdaptation(1'000'000u / static_cast<unsigned>(fps), static_cast<std::uint64_t>(nowUs()));
    }

    Sender sender;
};

TEST_F(Adaptation, NothingHappensBeforeTwoSeconds) {
    LinkAdaptation a = make(60);
    sender.linkSendCount = 100;
    sender.linkSendUsTotal = 100 * 16'000;
    const std::uint64_t start = a.windowStartUs;
    a.step(sender, start + 1'999'999);
    EXPECT_EQ(a.skipFactor, 1);
    EXPECT_EQ(sender.linkSendCount, 100u) << "the window is still open";
    StderrCapture log;
    const auto beforeClose = static_cast<std::uint64_t>(nowUs());
    a.step(sender, start + 2'000'000);
    EXPECT_EQ(a.skipFactor, 2);
    EXPECT_GE(a.windowStartUs, beforeClose) << "the next window starts now";
    EXPECT_EQ(sender.linkSendCount, 0u);
    EXPECT_EQ(sender.linkSendUsTotal, 0u);
}

TEST_F(Adaptation, StepsDownTwiceWithTheirLinesAndNotFurther) {
    LinkAdaptation a = make(60);
    StderrCapture log;
    window(a, 10, 10.0);  // budget 16.666 ms: above 9.9996 is slow
    EXPECT_EQ(a.skipFactor, 2);
    window(a, 10, 20.0);  // budget 33.332 ms: above 19.9992 is slow
    EXPECT_EQ(a.skipFactor, 4);
    window(a, 10, 80.0);  // already at the lowest rate: no line
    EXPECT_EQ(a.skipFactor, 4);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "the link to the tablet is slow (10.0 ms to send a picture): sending every 2nd "
                               "picture, about 30 pictures/s",
                               "the link to the tablet is slow (20.0 ms to send a picture): sending every 4th "
                               "picture, about 15 pictures/s",
                           }));
}

TEST_F(Adaptation, ThresholdsAreStrictAndShortWindowsDecideNothing) {
    LinkAdaptation a = make(60);
    window(a, 10, 9.9996);  // 0.6 x 16.666 exactly: not slow
    EXPECT_EQ(a.skipFactor, 1);
    window(a, 4, 500.0);  // too few sends, however slow
    EXPECT_EQ(a.skipFactor, 1);
    window(a, 0, 0);
    EXPECT_EQ(a.skipFactor, 1);
}

TEST_F(Adaptation, TwentyFivePicturesHalvedIsAboutTwelve) {
    LinkAdaptation a = make(25);
    StderrCapture log;
    window(a, 5, 30.0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"the link to the tablet is slow (30.0 ms to send a picture): "
                                                     "sending every 2nd picture, about 12 pictures/s"}));
}

TEST_F(Adaptation, RisesAfterEightQuickWindowsInARow) {
    LinkAdaptation a = make(60);
    window(a, 10, 12.0);
    ASSERT_EQ(a.skipFactor, 2);
    StderrCapture log;
    for (int i = 0; i < 7; ++i) window(a, 10, 8.0);  // below 0.25 x 33.332 = 8.333: quick
    EXPECT_EQ(a.skipFactor, 2);
    window(a, 10, 8.333);  // exactly a quarter of the budget: not quick, the run starts again
    EXPECT_EQ(a.quickWindows, 0);
    for (int i = 0; i < 7; ++i) window(a, 10, 1.0);
    EXPECT_EQ(a.skipFactor, 2);
    window(a, 10, 1.0);
    EXPECT_EQ(a.skipFactor, 1);
    window(a, 4, 1.0);  // a short window also breaks a run
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"the link is quick again: back to about 60 pictures/s"}));
}

TEST_F(Adaptation, EarlyFallsDoubleTheQuickWindowsNeededUpToSixtyFour) {
    LinkAdaptation a = make(60);
    window(a, 10, 12.0);  // first fall: never doubles
    EXPECT_EQ(a.quickNeeded, 8);
    for (int expected : {16, 32, 64, 64, 64}) {
        for (int i = 0; i < a.quickNeeded; ++i) window(a, 10, 1.0);
        ASSERT_EQ(a.skipFactor, 1);
        window(a, 10, 12.0);  // slow again in the first window after the rise
        ASSERT_EQ(a.skipFactor, 2);
        EXPECT_EQ(a.quickNeeded, expected);
    }
    // A fall more than three windows after a rise leaves the count alone.
    for (int i = 0; i < a.quickNeeded; ++i) window(a, 10, 1.0);
    ASSERT_EQ(a.skipFactor, 1);
    for (int i = 0; i < 3; ++i) window(a, 10, 5.0);
    window(a, 10, 12.0);
    EXPECT_EQ(a.skipFactor, 2);
    EXPECT_EQ(a.quickNeeded, 64);
}

TEST_F(Adaptation, FallWithinThreeWindowsOfARiseDoubles) {
    LinkAdaptation a = make(60);
    window(a, 10, 12.0);
    for (int i = 0; i < 8; ++i) window(a, 10, 1.0);
    ASSERT_EQ(a.skipFactor, 1);
    window(a, 10, 5.0);
    window(a, 10, 5.0);
    window(a, 10, 12.0);  // the third window after the rise
    EXPECT_EQ(a.quickNeeded, 16);
}

}  // namespace

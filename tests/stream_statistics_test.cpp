#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sender.h"
#include "platform/test_clock.h"
#include "stream/statistics.h"
#include "test_support.h"

namespace {

class Statistics : public ::testing::Test {
protected:
    void SetUp() override { platform::testclock::install(); }
    void TearDown() override { platform::testclock::uninstall(); }
    Sender sender;
};

TEST_F(Statistics, LineWithKnownFiguresAndWindowReset) {
    statistics::start(sender);
    Sender& s = sender;
    s.statPictures = 300;
    s.statBytes = 12'500'000;  // 100 Mbit over 5 s
    s.statPrepareMsTotal = 600;
    s.statPrepareMsMax = 7.25;
    s.statLatencyMsTotal = 450;
    s.statLatencyCount = 150;
    s.statLatencyMsMax = 9.04;
    s.statWaitedForEncoder = 12;
    s.statScreenUpdates = 500;
    s.statPointerUpdates = 42;
    s.maxInputSlots = 3;
    s.nvFrames = 4;
    s.nvCopyConvertMsTotal = 2;
    s.nvEncodeMsTotal = 10;
    s.nvProbeMsTotal = 0;

    platform::testclock::advanceMs(4999);
    {
        StderrCapture log;
        statistics::step(s);
        EXPECT_EQ(log.text(), "") << "not before 5 s";
    }
    platform::testclock::advanceMs(1);
    StderrCapture log;
    statistics::step(s);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "sent 60.0 pictures/s, 20.00 Mbit/s; prepare avg 2.0 max 7.2 ms; encoder latency avg 3.0 max 9.0 "
                  "ms; waited for encoder 12; screen updates 100/s, pointer updates 8/s; max input slots 3",
                  "  NVENC path: copy+convert avg 0.5 ms, encode avg 2.5 ms (probe 0.0 ms)",
              }));
    EXPECT_EQ(s.statPictures, 0u);
    EXPECT_EQ(s.statBytes, 0u);
    EXPECT_EQ(s.statPrepareMsTotal, 0);
    EXPECT_EQ(s.statPrepareMsMax, 0);
    EXPECT_EQ(s.statLatencyMsTotal, 0);
    EXPECT_EQ(s.statLatencyMsMax, 0);
    EXPECT_EQ(s.statLatencyCount, 0u);
    EXPECT_EQ(s.statWaitedForEncoder, 0u);
    EXPECT_EQ(s.statScreenUpdates, 0u);
    EXPECT_EQ(s.statPointerUpdates, 0u);
    EXPECT_EQ(s.nvFrames, 0u);
    EXPECT_EQ(s.nvEncodeMsTotal, 0);
    EXPECT_EQ(s.maxInputSlots, 3) << "kept across windows";
}

TEST_F(Statistics, EmptyWindowShowsZerosAndNoNvencLine) {
    statistics::start(sender);
    platform::testclock::advanceMs(5000);
    StderrCapture log;
    statistics::step(sender);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "sent 0.0 pictures/s, 0.00 Mbit/s; prepare avg 0.0 max 0.0 ms; encoder latency avg "
                               "0.0 max 0.0 ms; waited for encoder 0; screen updates 0/s, pointer updates 0/s; max "
                               "input slots 0"}));
    // The next window starts now.
    platform::testclock::advanceMs(4999);
    statistics::step(sender);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(Statistics, WindowSurvivesTheWrapOfTheLowThirtyTwoBits) {
    // The millisecond clock's low 32 bits wrap 100 ms into this window.
    const std::int64_t wrapMs = std::int64_t{1} << 32;
    platform::testclock::setTicks((wrapMs - 4900) * 10'000);
    statistics::start(sender);
    sender.statPictures = 5;
    platform::testclock::advanceMs(4999);
    {
        StderrCapture log;
        statistics::step(sender);
        EXPECT_EQ(log.text(), "");
    }
    platform::testclock::advanceMs(1);
    StderrCapture log;
    statistics::step(sender);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("sent 1.0 pictures/s, ", 0), 0u) << log.lines()[0];
}

}  // namespace

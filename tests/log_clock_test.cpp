#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>

#include "app/log.h"
#include "platform/kernel.h"
#include "platform/test_clock.h"
#include "test_support.h"

namespace {

TEST(Log, OneLineFeedAfterEachMessage) {
    StderrCapture capture;
    logf("hello");
    logf("%s and %d", "text", 42);
    logf("%s", "");
    EXPECT_EQ(capture.text(), "hello\ntext and 42\n\n");
}

// Wide names are UTF-8 in the log whatever the C library's locale: the
// program selects none.
TEST(Log, WideNamesAsUtf8AndFullSixtyFourBitValues) {
    std::setlocale(LC_CTYPE, "C");
    StderrCapture capture;
    logf("capturing %s now", logName(L"\\\\.\\DISPLAY1 \u00DCber \u20AC").c_str());
    logf("%llu", static_cast<unsigned long long>(UINT64_MAX));
    logf("0x%08lx", statusText(static_cast<std::int32_t>(0x887A0027u)));
    logf("0x%08lx", statusText(0));
    EXPECT_EQ(capture.text(),
              "capturing \\\\.\\DISPLAY1 \xC3\x9C"
              "ber \xE2\x82\xAC now\n18446744073709551615\n0x887a0027\n0x00000000\n");
}

TEST(Clock, ConversionDoesNotOverflow) {
    // About 23 days after start on a 10 MHz counter.
    EXPECT_EQ(ticksToUnits(20'000'000'000'000LL, 10'000'000, 1'000'000), 2'000'000'000'000LL);
    EXPECT_EQ(ticksToUnits(20'000'000'000'000LL, 10'000'000, 1000), 2'000'000'000LL);
    // Near the top of the 64-bit range a naive product would wrap.
    const std::int64_t big = INT64_MAX - 5;
    EXPECT_EQ(ticksToUnits(big, 10'000'000, 1'000'000), big / 10);
    EXPECT_EQ(ticksToUnits(15, 10, 1000), 1500);
    EXPECT_EQ(ticksToUnits(9'999'999, 10'000'000, 1'000'000), 999'999);
}

TEST(Clock, FollowsTheCounterAndNeverGoesBack) {
    platform::testclock::install(20'000'000'000'000LL);
    EXPECT_EQ(nowUs(), 2'000'000'000'000LL);
    EXPECT_EQ(nowMs(), 2'000'000'000LL);
    platform::testclock::advanceTicks(15);
    EXPECT_EQ(nowUs(), 2'000'000'000'001LL);
    platform::testclock::uninstall();

    std::int64_t previous = nowUs();
    for (int i = 0; i < 1000; ++i) {
        std::int64_t now = nowUs();
        ASSERT_GE(now, previous);
        previous = now;
    }
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    EXPECT_EQ(f.QuadPart, 10'000'000);
}

TEST(Clock, SleepMovesTheTestClockInsteadOfWaiting) {
    platform::testclock::install(0);
    Sleep(250);
    EXPECT_EQ(nowMs(), 250);
    platform::testclock::uninstall();
}

}  // namespace

// Each picture leaves with the desktop-update time it was made from and its
// own encoder latency, also when it comes out of an asynchronous encoder
// after newer updates have arrived. Real x264 transforms, the test clock
// for exact times.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/mf_registry.h"
#include "stream_fixture.h"
#include "stream_splitter.h"
#include "test_support.h"

namespace {

class CaptureTime : public streamtest::SenderFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SenderFixture::SetUp();
        platform::testclock::install();
        platform::mf::restoreBuiltInTransforms();
        s.options.software = true;
        s.options.mft = GetParam();  // 0: synchronous x264, 2: asynchronous x264
        StderrCapture quiet;
        ASSERT_TRUE(s.pickEncoder());
        ASSERT_EQ(s.encoderAsync, GetParam() == 2);
    }
    void TearDown() override {
        s.encoder.reset();
        s.encoderEvents.reset();
        platform::testclock::uninstall();
        SenderFixture::TearDown();
    }

    // Serves an asynchronous encoder until `pictures` have been sent, for
    // at most ten seconds of real time.
    void pumpUntilSent(std::uint64_t pictures) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s.statPictures < pictures && std::chrono::steady_clock::now() < deadline) {
            s.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::vector<std::uint64_t> receivedCaptureTimes() {
        std::vector<unsigned char> bytes = received();
        receiver::TrailerSplitter splitter;
        splitter.feed(bytes.data(), bytes.size(), 0);
        std::vector<std::uint64_t> times;
        receiver::Picture picture;
        while (splitter.next(picture)) {
            EXPECT_TRUE(picture.hasCaptureTime);
            times.push_back(picture.captureUs);
        }
        return times;
    }
};

TEST_P(CaptureTime, EachPictureCarriesItsOwnUpdateTimeAndLatency) {
    // Ticks are 100 ns; the stream carries microseconds.
    const std::int64_t first = platform::testclock::ticks() + 10'000;
    const std::int64_t second = first + 160'000;
    s.pump();
    s.lastUpdateTime = first;
    ASSERT_TRUE(s.encodeFrame());
    platform::testclock::advanceMs(5);
    s.pump();
    // The encoder works in real time beside the test clock, so on a fast
    // machine the first picture may already be out here, 5 ms after it went in.
    const bool firstOutEarly = s.statPictures == 1;
    s.lastUpdateTime = second;
    ASSERT_TRUE(s.encodeFrame());
    platform::testclock::advanceMs(5);
    // A newer update arrives before the asynchronous encoder's pictures
    // have been collected.
    s.lastUpdateTime = second + 160'000;
    pumpUntilSent(2);
    ASSERT_EQ(s.statPictures, 2u);
    EXPECT_EQ(receivedCaptureTimes(), (std::vector<std::uint64_t>{static_cast<std::uint64_t>(first / 10),
                                                                  static_cast<std::uint64_t>(second / 10)}));
    EXPECT_TRUE(s.captureTimes.empty());
    EXPECT_EQ(s.inFlight, 0);
    ASSERT_EQ(s.statLatencyCount, 2u);
    if (s.encoderAsync && firstOutEarly) {
        // Each collected 5 ms after it went in.
        EXPECT_DOUBLE_EQ(s.statLatencyMsMax, 5.0);
        EXPECT_DOUBLE_EQ(s.statLatencyMsTotal, 10.0);
    } else if (s.encoderAsync) {
        // Collected together, 10 and 5 ms after each went in.
        EXPECT_DOUBLE_EQ(s.statLatencyMsMax, 10.0);
        EXPECT_DOUBLE_EQ(s.statLatencyMsTotal, 15.0);
    } else {
        // Each came out in the call that took it.
        EXPECT_DOUBLE_EQ(s.statLatencyMsMax, 0.0);
    }

    // Once the encoder holds nothing, a picture is stamped with the latest
    // update, as before.
    s.captureTimes.clear();
    s.inputTimes.clear();
    s.sendingCaptureTime = 0;
    ASSERT_TRUE(s.sendPicture(nullptr, 0));
    EXPECT_EQ(receivedCaptureTimes(),
              (std::vector<std::uint64_t>{static_cast<std::uint64_t>((second + 160'000) / 10)}));
}

INSTANTIATE_TEST_SUITE_P(X264, CaptureTime, ::testing::Values(0, 2), [](const ::testing::TestParamInfo<int>& info) {
    return info.param == 0 ? std::string("synchronous") : std::string("asynchronous");
});

}  // namespace

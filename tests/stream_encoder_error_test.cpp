// An asynchronous encoder that fails mid-stream (a hardware encoder after a
// driver update or a GPU reset) ends the connection instead of leaving the
// tablet on its last picture: MEError, or any event whose status failed,
// is exit code 4 so that the launcher tries the next encoder, or the
// device line and exit code 0 when the status says the device went away.
// An announced output that cannot be taken is a lost picture. Simulated
// asynchronous transforms on the test clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/faults.h"
#include "platform/sim/mf/mf_sim.h"
#include "stream_fixture.h"
#include "test_support.h"

namespace {

using streamtest::Frame;
using streamtest::ScriptedDuplication;

class EncoderError : public streamtest::SenderFixture {
protected:
    void SetUp() override {
        SenderFixture::SetUp();
        platform::testclock::install();
        duplication = new ScriptedDuplication(s.desktopTexture.get());
        s.duplication.attach(duplication);
        start = platform::testclock::ticks();
    }
    void TearDown() override {
        platform::faults::clear();
        // Shut down as the Sender shuts its encoder down: an asynchronous
        // encoder's pending event request holds it until then.
        s.releaseEncoder();
        sim::mf::clearEncoders();
        platform::testclock::uninstall();
        SenderFixture::TearDown();
    }
    std::shared_ptr<sim::mf::SimEncoder> use(sim::mf::EncoderScript script) {
        auto encoder = sim::mf::addEncoder(std::move(script));
        CP<IMFActivate> activate;
        activate.attach(sim::mf::createActivate(encoder));
        EXPECT_TRUE(s.configureEncoder(activate.get()));
        return encoder;
    }
    std::int64_t elapsedUs() const { return (platform::testclock::ticks() - start) / 10; }
    ScriptedDuplication* duplication = nullptr;
    std::int64_t start = 0;
};

TEST_F(EncoderError, AnErrorMidStreamAsksForAnotherEncoderWithinASecond) {
    struct Case {
        MediaEventType type;
        HRESULT status;
        const char* line;
    } cases[] = {
        {MEError, E_FAIL, "the video encoder reported an error (0x80004005)"},
        {MEError, S_OK, "the video encoder reported an error (0x80004005)"},
        // Another event whose status failed says the same.
        {METransformNeedInput, MF_E_INVALIDREQUEST, "the video encoder reported an error (0xc00d36b2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        s.releaseEncoder();
        sim::mf::clearEncoders();
        s.encoderFailed = false;
        s.inputCredits = 0;
        s.inFlight = 0;
        auto enc = use({.async = true});
        start = platform::testclock::ticks();
        std::int64_t reported = -1;
        duplication->generator = [&](UINT) {
            if (reported < 0 && elapsedUs() >= 300'000) {
                enc->queueEvent(c.type, c.status);
                reported = elapsedUs();
            }
            if (elapsedUs() >= 20'000'000) closeTablet();
            platform::testclock::advanceMs(1);
            return Frame(S_OK, platform::testclock::ticks());
        };
        StderrCapture log;
        EXPECT_EQ(s.stream(), 4);
        const std::vector<std::string> lines = log.lines();
        ASSERT_GE(reported, 0);
        EXPECT_LT(elapsedUs() - reported, 1'000'000);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "the video encoder keeps failing; asking the launcher for another encoder");
        EXPECT_GT(enc->record().outputs, 10) << "the stream ran before the error";
        EXPECT_EQ(s.peerSocket, INVALID_SOCKET);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        s.peerSocket = fds[0];
        tablet = fds[1];
    }
}

TEST_F(EncoderError, ARemovedDeviceIsTheDeviceLineAndExitZero) {
    auto enc = use({.async = true});
    std::int64_t reported = -1;
    duplication->generator = [&](UINT) {
        if (reported < 0 && elapsedUs() >= 300'000) {
            enc->queueEvent(MEError, DXGI_ERROR_DEVICE_REMOVED);
            reported = elapsedUs();
        }
        if (elapsedUs() >= 20'000'000) closeTablet();
        platform::testclock::advanceMs(1);
        return Frame(S_OK, platform::testclock::ticks());
    };
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(reported, 0);
    EXPECT_LT(elapsedUs() - reported, 1'000'000);
    EXPECT_TRUE(s.deviceLost);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "the graphics device was removed (0x887a0005)");
    EXPECT_FALSE(s.encoderFailed);
}

TEST_F(EncoderError, AnAnnouncedOutputThatFailsIsALostPicture) {
    use({.async = true, .holdBack = 1000, .autoEvents = false});
    s.inFlight = 2;
    s.inputTimes = {1, 2};
    s.captureTimes = {10, 20};
    platform::faults::failOn("IMFTransform::ProcessOutput", 1, E_UNEXPECTED);
    StderrCapture log;
    EXPECT_TRUE(s.drain());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ProcessOutput failed 0x8000ffff"}));
    EXPECT_EQ(s.inFlight, 1);
    EXPECT_EQ(s.inputTimes, (std::deque<std::int64_t>{2}));
    EXPECT_EQ(s.captureTimes, (std::deque<std::int64_t>{20}));
    EXPECT_FALSE(s.encoderFailed);
    // Thirty in a row end the encoder.
    platform::faults::failAlways("IMFTransform::ProcessOutput", E_UNEXPECTED);
    for (int i = 1; i < 30; ++i) EXPECT_TRUE(s.drain());
    EXPECT_TRUE(s.encoderFailed);
    EXPECT_EQ(s.inFlight, 0);
}

}  // namespace

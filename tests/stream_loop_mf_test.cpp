// The streaming loop with simulated Media Foundation encoders and the test
// clock: the idle flush of a synchronous encoder that holds pictures back,
// and the readiness of an asynchronous encoder (input requests and depth).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/faults.h"
#include "platform/mf_registry.h"
#include "platform/sim/mf/mf_sim.h"
#include "stream_fixture.h"
#include "test_support.h"

namespace {

using streamtest::Frame;
using streamtest::ScriptedDuplication;

class MfLoop : public streamtest::SenderFixture {
protected:
    void SetUp() override {
        SenderFixture::SetUp();
        platform::testclock::install();
        duplication = new ScriptedDuplication(s.desktopTexture.get());
        s.duplication.attach(duplication);
        start = platform::testclock::ticks();
    }
    void TearDown() override {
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
    // The desktop changes every millisecond until `busyUs`, then stays
    // still; the tablet leaves at `leaveUs`.
    void script(std::int64_t busyUs, std::int64_t leaveUs) {
        duplication->generator = [this, busyUs, leaveUs](UINT timeout) {
            if (elapsedUs() >= leaveUs) closeTablet();
            if (elapsedUs() < busyUs) {
                platform::testclock::advanceMs(1);
                return Frame(S_OK, platform::testclock::ticks());
            }
            platform::testclock::advanceMs(timeout);
            return Frame(DXGI_ERROR_WAIT_TIMEOUT);
        };
    }

    ScriptedDuplication* duplication = nullptr;
    std::int64_t start = 0;
};

TEST_F(MfLoop, IdleFlushDrainsAtMostSixtyFourPicturesAndForgetsTheRest) {
    // The encoder gives nothing back until it is told to drain.
    auto enc = use({.holdBack = 1000});
    script(1'200'000, 1'600'000);
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    const sim::mf::EncoderRecord& r = enc->record();
    EXPECT_GT(r.inputs, 64) << "more pictures went in than one flush takes out";
    EXPECT_EQ(std::count(r.messages.begin(), r.messages.end(), MFT_MESSAGE_COMMAND_DRAIN), 1);
    EXPECT_EQ(r.outputs, 64);
    EXPECT_EQ(s.inFlight, 0);
    EXPECT_TRUE(s.inputTimes.empty());
    // After the flush the loop waits 20 ms a pass again.
    EXPECT_EQ(duplication->timeouts.back(), 20u);
    EXPECT_EQ(log.lines().back(), "tablet disconnected");
}

TEST_F(MfLoop, HeldPicturesComeOutFortyMillisecondsAfterTheLastPicture) {
    auto enc = use({.holdBack = 2});
    script(100'000, 400'000);
    // Seen at the start of each pass: when the last picture went in, and
    // when everything that went in had come out.
    std::int64_t lastInputUs = -1, flushedUs = -1;
    int inputs = 0;
    duplication->onEachCall = [&] {
        const sim::mf::EncoderRecord& r = enc->record();
        if (r.inputs != inputs) {
            inputs = r.inputs;
            lastInputUs = elapsedUs();
            flushedUs = -1;
        }
        if (flushedUs < 0 && r.inputs > 0 && r.outputs == r.inputs) flushedUs = elapsedUs();
    };
    EXPECT_EQ(s.stream(), 0);
    const sim::mf::EncoderRecord& r = enc->record();
    EXPECT_EQ(r.outputs, r.inputs) << "the two held pictures came out in the flush";
    ASSERT_GT(flushedUs, lastInputUs);
    // 1 ms passes while the encoder holds pictures: the flush comes in the
    // pass after 40 ms have gone by.
    EXPECT_GE(flushedUs - lastInputUs, 40'000);
    EXPECT_LE(flushedUs - lastInputUs, 42'000);
    EXPECT_EQ(s.inFlight, 0);
}

TEST_F(MfLoop, AsyncEncoderWithoutRequestsIsOfferedPicturesOnlyBelowTheDepth) {
    struct Case {
        int depth;
        bool offeredAgain;
    };
    for (Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.depth);
        s.releaseEncoder();
        sim::mf::clearEncoders();
        // One request at the start, none after; nothing ever comes out.
        auto enc = use({.async = true, .holdBack = 1000, .autoEvents = false});
        ASSERT_TRUE(enc->queueEvent(METransformNeedInput));
        s.options.depth = c.depth;
        s.inputCredits = 0;
        s.inFlight = 0;
        s.statWaitedForEncoder = 0;
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        s.peerSocket = fds[0];
        tablet = fds[1];
        auto* dup = new ScriptedDuplication(s.desktopTexture.get());
        s.duplication.attach(dup);
        duplication = dup;
        start = platform::testclock::ticks();
        script(300'000, 300'000);
        platform::faults::countCalls(true);
        StderrCapture log;
        EXPECT_EQ(s.stream(), 0);
        int offered = platform::faults::calls("IMFTransform::ProcessInput");
        platform::faults::clear();
        EXPECT_EQ(enc->record().inputs, 1) << "the one request was used";
        EXPECT_EQ(s.inFlight, 1);
        if (c.offeredAgain) {
            EXPECT_GT(offered, 5) << "fewer than depth pictures inside: still offered";
        } else {
            EXPECT_EQ(offered, 1);
            EXPECT_GT(s.statWaitedForEncoder, 5u);
        }
        EXPECT_EQ(s.maxInputSlots, 1);
    }
}

// The real x264 transform, chosen as the program chooses it.
class RealEncoderLoop : public MfLoop {
protected:
    void SetUp() override {
        MfLoop::SetUp();
        platform::mf::restoreBuiltInTransforms();
        s.options.software = true;
        s.options.mft = 0;
        StderrCapture quiet;
        ASSERT_TRUE(s.pickEncoder());
    }
    std::size_t refusals(const std::vector<std::string>& lines) {
        return static_cast<std::size_t>(
            std::count(lines.begin(), lines.end(), std::string("ProcessInput failed 0x80070057")));
    }
};

TEST_F(RealEncoderLoop, ThirtyRefusedInputsInARowAskForAnotherEncoder) {
    // Twenty-nine refusals, one accepted picture, twenty-nine again: the
    // count starts over, so the encoder stays.
    StderrCapture log;
    platform::faults::failAlways("IMFTransform::ProcessInput", E_INVALIDARG);
    for (int i = 0; i < 29; ++i) ASSERT_TRUE(s.encodeFrame());
    platform::faults::clear();
    ASSERT_TRUE(s.encodeFrame());
    EXPECT_EQ(s.inputFailures, 0);
    platform::faults::failAlways("IMFTransform::ProcessInput", E_INVALIDARG);
    for (int i = 0; i < 29; ++i) ASSERT_TRUE(s.encodeFrame());
    EXPECT_FALSE(s.encoderFailed);
    // "Not now" is no failure and does not end the count either.
    platform::faults::failAlways("IMFTransform::ProcessInput", MF_E_NOTACCEPTING);
    ASSERT_TRUE(s.encodeFrame());
    EXPECT_FALSE(s.encoderFailed);
    EXPECT_EQ(s.inputFailures, 29);
    platform::faults::failAlways("IMFTransform::ProcessInput", E_INVALIDARG);
    ASSERT_TRUE(s.encodeFrame());
    EXPECT_TRUE(s.encoderFailed);
    EXPECT_EQ(refusals(log.lines()), 59u);
}

TEST_F(RealEncoderLoop, AnEncoderThatRefusesEveryPictureEndsWithCodeFour) {
    platform::faults::failAlways("IMFTransform::ProcessInput", E_INVALIDARG);
    script(10'000'000, 20'000'000);
    StderrCapture log;
    EXPECT_EQ(s.stream(), 4);
    std::vector<std::string> lines = log.lines();
    EXPECT_EQ(refusals(lines), 30u);
    EXPECT_EQ(lines.back(), "the video encoder keeps failing; asking the launcher for another encoder");
    EXPECT_EQ(s.peerSocket, INVALID_SOCKET) << "the connection is closed";
    EXPECT_TRUE(received().empty());
}

}  // namespace

// The streaming loop on a scripted duplication and the simulated NVIDIA
// driver, with the test clock: pacing, still and busy desktops, pointer
// updates, the encoder's repeated failure, a lost capture and the tablet's
// departure.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/log.h"
#include "platform/sim/nvenc/nvenc_sim.h"
#include "stream_fixture.h"
#include "test_support.h"

namespace {

using streamtest::Frame;
using streamtest::ScriptedDuplication;

class StreamLoop : public streamtest::SenderFixture {
protected:
    void SetUp() override {
        SenderFixture::SetUp();
        platform::testclock::install();
        unsetenv("VYM_PROBE");
        sim::nvenc::install();
        ID3D11Texture2D* ring[4];
        for (int i = 0; i < 4; ++i) ring[i] = s.ringTextures[i].get();
        ASSERT_TRUE(s.nvenc.open(s.d3dDevice.get(), ring, 4, kWidth, kHeight, 60, 240, 22, 40000)) << s.nvenc.errorText;
        s.nvencActive = true;
        s.zeroCopy = true;
        duplication = new ScriptedDuplication(s.desktopTexture.get());
        s.duplication.attach(duplication);
        start = platform::testclock::ticks();
    }
    void TearDown() override {
        s.nvenc.close();
        sim::nvenc::uninstall();
        platform::testclock::uninstall();
        SenderFixture::TearDown();
    }
    // Microseconds of test time since the start.
    std::int64_t elapsedUs() const { return (platform::testclock::ticks() - start) / 10; }
    // The tablet leaves once `us` of test time have passed.
    void leaveAfterUs(std::int64_t us, std::function<Frame(UINT)> frames) {
        duplication->generator = [this, us, frames](UINT timeout) {
            if (elapsedUs() >= us) closeTablet();
            return frames(timeout);
        };
    }
    std::size_t pictures() const { return sim::nvenc::record().pictures.size(); }
    // A desktop update after `ms` of waiting (at most the time-out).
    static Frame present(std::int64_t when) { return Frame{S_OK, when, 0, nullptr}; }

    ScriptedDuplication* duplication = nullptr;
    std::int64_t start = 0;
};

TEST_F(StreamLoop, BusyDesktopIsPacedToEightyFivePercentOfTheInterval) {
    // A new desktop image every millisecond for one second.
    leaveAfterUs(1'000'000, [](UINT) {
        platform::testclock::advanceMs(1);
        return present(platform::testclock::ticks());
    });
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    // One picture at once, then one every 14.166 ms, seen on whole
    // milliseconds here (updates come every 1 ms): every 15 ms, 1 + 66.
    EXPECT_GE(pictures(), 66u);
    EXPECT_LE(pictures(), 72u);
    // A slower link (skip factor 2) would make half as many: nothing here
    // slowed the link, so the rate stayed full.
    EXPECT_EQ(log.lines().back(), "tablet disconnected");
    EXPECT_EQ(s.peerSocket, INVALID_SOCKET);
    EXPECT_EQ(duplication->held, 0) << "every acquired frame was released";
}

TEST_F(StreamLoop, StillDesktopMakesOnePictureAndWaitsTwentyMillisecondsAPass) {
    duplication->frames.push_back(present(start + 5));
    leaveAfterUs(1'000'000, [](UINT timeout) {
        platform::testclock::advanceMs(timeout);
        return Frame{DXGI_ERROR_WAIT_TIMEOUT};
    });
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    EXPECT_EQ(pictures(), 1u) << "the first image goes at once, then nothing";
    ASSERT_GT(duplication->timeouts.size(), 10u);
    for (std::size_t i = 2; i < duplication->timeouts.size(); ++i) EXPECT_EQ(duplication->timeouts[i], 20u);
    EXPECT_EQ(s.statScreenUpdates, 1u);
    EXPECT_EQ(s.lastUpdateTime, start + 5);
}

TEST_F(StreamLoop, PointerMovesAloneMakePicturesOfTheLastImage) {
    // A pointer update before the first image makes no picture.
    duplication->frames.push_back(Frame{S_OK, 0, start + 1, nullptr});
    duplication->frames.push_back(Frame{S_OK, start + 2, 0, nullptr});
    // Then only the pointer moves, every 5 ms, for half a second.
    std::int64_t lastMove = 0;
    leaveAfterUs(500'000, [&lastMove](UINT) {
        platform::testclock::advanceMs(5);
        lastMove = platform::testclock::ticks();
        return Frame{S_OK, 0, lastMove, nullptr};
    });
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    // About one picture per 15 ms (three pointer updates merged in each).
    EXPECT_GE(pictures(), 30u);
    EXPECT_LE(pictures(), 36u);
    EXPECT_EQ(s.statScreenUpdates, 1u);
    EXPECT_EQ(s.lastUpdateTime, lastMove) << "pictures carry the latest pointer time";
}

TEST_F(StreamLoop, RepeatedEncoderFailureEndsWithCodeFour) {
    platform::faults::failAlways("nvEncEncodePicture", NV_ENC_ERR_ENCODER_BUSY);
    duplication->generator = [](UINT) {
        platform::testclock::advanceMs(1);
        return present(platform::testclock::ticks());
    };
    StderrCapture log;
    EXPECT_EQ(s.stream(), 4);
    EXPECT_EQ(sim::nvenc::record().pictures.size(), 0u);
    EXPECT_EQ(s.nvencFailures, 30);
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines.back(), "the video encoder keeps failing; asking the launcher for another encoder");
    EXPECT_EQ(s.peerSocket, INVALID_SOCKET) << "the connection is closed";
}

TEST_F(StreamLoop, TabletLeavingWhileTheCaptureIsLostEndsWithinAQuarterSecond) {
    auto* output = new streamtest::ScriptedOutput;
    output->refusals = 1'000'000;  // the lock screen stays
    s.dxgiOutput.attach(output);
    std::int64_t lostAt = -1;
    duplication->frames.push_back(Frame{DXGI_ERROR_ACCESS_LOST, 0, 0, [&] { lostAt = elapsedUs(); }});
    // The tablet leaves just before the fourth attempt.
    output->onAttempt = [&] {
        if (output->attempts == 4) closeTablet();
    };
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "capture lost (display change, lock screen or secure desktop); waiting to restart "
                               "capture",
                               "tablet disconnected"}));
    EXPECT_EQ(output->attempts, 4);
    EXPECT_EQ(elapsedUs() - lostAt, 750'000) << "three 250 ms waits between four attempts";
    EXPECT_EQ(s.duplication.get(), nullptr);
    EXPECT_EQ(s.peerSocket, INVALID_SOCKET);
}

TEST_F(StreamLoop, LostCaptureResendsTheLastImageOrWaitsForANewSizeImage) {
    struct Case {
        const char* what;
        UINT width, height;
        std::size_t picturesBeforeNewImage;  // after the one before the loss
    };
    for (const Case& c : {Case{"same size", kWidth, kHeight, 1}, Case{"new size", 32, 16, 0}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        auto* video = new streamtest::FakeVideoDevice;
        s.videoDevice.attach(video);
        auto* output = new streamtest::ScriptedOutput;
        output->refusals = 2;
        s.dxgiOutput.attach(output);
        CP<ID3D11Texture2D> newImage = streamtest::makeTexture(s.d3dDevice.get(), static_cast<int>(c.width),
                                                               static_cast<int>(c.height), DXGI_FORMAT_B8G8R8A8_UNORM);
        auto* restarted = new ScriptedDuplication(newImage.get(), c.width, c.height);
        output->next = restarted;
        duplication->frames.push_back(present(start + 1));
        duplication->frames.push_back(Frame(DXGI_ERROR_WAIT_TIMEOUT));
        duplication->frames.push_back(Frame(DXGI_ERROR_ACCESS_LOST));
        // After the restart: 300 ms of nothing, then one new image, then
        // the tablet leaves.
        std::size_t beforeNewImage = 0;
        std::int64_t restoredAt = -1;
        restarted->generator = [&](UINT timeout) {
            if (restoredAt < 0) restoredAt = elapsedUs();
            if (elapsedUs() - restoredAt >= 600'000) closeTablet();
            if (elapsedUs() - restoredAt >= 300'000 && beforeNewImage == 0 && restoredAt >= 0) {
                beforeNewImage = pictures() + 1;  // +1: never 0 once set
                return present(platform::testclock::ticks());
            }
            platform::testclock::advanceMs(timeout);
            return Frame(DXGI_ERROR_WAIT_TIMEOUT);
        };
        StderrCapture log;
        EXPECT_EQ(s.stream(), 0);
        std::vector<std::string> lines = log.lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "capture lost (display change, lock screen or secure desktop); waiting to restart capture");
        EXPECT_EQ(lines[1], "capture restored");
        EXPECT_EQ(output->attempts, 3);
        EXPECT_EQ(beforeNewImage - 1, 1 + c.picturesBeforeNewImage);
        EXPECT_EQ(pictures(), 2 + c.picturesBeforeNewImage);
        EXPECT_EQ(s.desktopWidth, static_cast<int>(c.width));
        restarted->Release();
    }
}

TEST_F(StreamLoop, CaptureThatCannotFollowTheNewSizeEndsTheConnection) {
    auto* video = new streamtest::FakeVideoDevice;
    video->inputViewStatus = E_OUTOFMEMORY;
    s.videoDevice.attach(video);
    auto* output = new streamtest::ScriptedOutput;
    s.dxgiOutput.attach(output);
    auto* restarted = new ScriptedDuplication(s.desktopTexture.get(), 32, 16);
    output->next = restarted;
    duplication->frames.push_back(Frame(DXGI_ERROR_ACCESS_LOST));
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "capture lost (display change, lock screen or secure desktop); waiting to restart "
                  "capture",
                  "capture restored", "no input view for the new size", "could not follow the new screen size"}));
    EXPECT_EQ(s.peerSocket, INVALID_SOCKET);
    restarted->Release();
}

TEST_F(StreamLoop, UnexpectedCaptureErrorIsLoggedAndTheLoopGoesOnAfterFiftyMilliseconds) {
    duplication->frames.push_back(Frame{DXGI_ERROR_INVALID_CALL});
    duplication->frames.push_back(present(start + 1));
    leaveAfterUs(200'000, [](UINT timeout) {
        platform::testclock::advanceMs(timeout);
        return Frame{DXGI_ERROR_WAIT_TIMEOUT};
    });
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "AcquireNextFrame failed 0x887a0001");
    EXPECT_EQ(pictures(), 1u);
}

}  // namespace

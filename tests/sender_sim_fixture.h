// The whole sender in one process on the simulated display: initCapture,
// initConvert and pickEncoder as run() makes them (the real software video
// processor and the layer's own x264 transforms), a socket pair as the
// tablet, and the tablet's pictures decoded back with libavcodec. The test
// paints the desktop texture itself and drives the loop's steps, so that it
// knows what was on the screen when each picture went in.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "app/sender.h"
#include "h264_decoder.h"
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"
#include "platform/mf_registry.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "platform/test_clock.h"
#include "stream/pacing.h"
#include "stream_splitter.h"
#include "test_support.h"

namespace sendertest {

class SimSender : public ::testing::Test {
protected:
    void TearDown() override {
        platform::faults::clear();
        if (tablet >= 0) close(tablet);
        tablet = -1;
        if (sender && s.peerSocket != INVALID_SOCKET) close(s.peerSocket);
        if (sender) s.peerSocket = INVALID_SOCKET;
    }

    // Capture, conversion and encoder as run() sets them up, with the
    // built-in software encoder `mft` (0: x264, 2: asynchronous x264).
    void start(int mft, const std::wstring& monitor = L"DISPLAY1") {
        platform::mf::restoreBuiltInTransforms();
        s.options.device = monitor;
        s.options.software = true;
        s.options.mft = mft;
        StderrCapture capture;
        ASSERT_TRUE(s.initCapture());
        ASSERT_TRUE(s.initConvert());
        ASSERT_TRUE(s.pickEncoder());
        setupLines = capture.lines();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        s.peerSocket = fds[0];
        tablet = fds[1];
    }

    // Every pixel of the desktop texture `bgra` (0xAARRGGBB).
    void paint(std::uint32_t bgra) {
        platform::d3d::Texture* t = platform::d3d::textureFrom(s.desktopTexture.get());
        for (UINT y = 0; y < t->height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(t->writableRow(y));
            for (UINT x = 0; x < t->width(); ++x) row[x] = bgra;
        }
    }

    // Serves the encoder until it can take a picture, as the streaming
    // loop does; false after ten seconds of real time.
    bool untilEncoderReady() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            s.pump();
            if (pacing::encoderReady(s)) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Serves the encoder until `pictures` have been sent in all.
    void untilSent(std::uint64_t pictures) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s.statPictures < pictures && std::chrono::steady_clock::now() < deadline) {
            s.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A screen all of grey `value`, made into a picture as soon as the
    // encoder can take one; `taken` says whether it did. False when the
    // encoder never became ready or the tablet went away.
    bool encodeScreen(int value, bool& taken) {
        paint(grey(value));
        if (!untilEncoderReady()) return false;
        const std::uint64_t before = s.statPictures + static_cast<std::uint64_t>(s.inFlight);
        if (!s.encodeFrame()) return false;
        taken = s.statPictures + static_cast<std::uint64_t>(s.inFlight) > before;
        return true;
    }

    // Whether the tablet got one picture for each of the greys in `shown`;
    // each picture is checked to show its grey.
    bool picturesShow(const std::vector<int>& shown) {
        std::vector<DecodedPicture> pictures = decoded();
        EXPECT_EQ(pictures.size(), shown.size());
        if (pictures.size() != shown.size()) return false;
        for (std::size_t k = 0; k < pictures.size(); ++k)
            EXPECT_NEAR(meanLuma(pictures[k]), lumaOf(shown[k]), 3.0) << "picture " << k;
        return true;
    }

    // Takes in what the tablet has received so far.
    void collect() {
        unsigned char buffer[65536];
        while (tablet >= 0) {
            ssize_t n = recv(tablet, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0) break;
            splitter.feed(buffer, static_cast<std::size_t>(n), 0);
        }
    }
    // The tablet leaves, with what it received so far.
    void leave() {
        collect();
        if (tablet >= 0) close(tablet);
        tablet = -1;
    }

    // The pictures the tablet has received so far, decoded.
    std::vector<DecodedPicture> decoded() {
        collect();
        receiver::Picture picture;
        while (splitter.next(picture))
            EXPECT_TRUE(decoder.decode(std::vector<std::uint8_t>(picture.bytes.begin(), picture.bytes.end())));
        return decoder.pictures();
    }

    // The studio-range luma a grey desktop of `value` decodes to, and the
    // mean luma of a decoded picture.
    static double lumaOf(int value) { return 16.0 + value * 219.0 / 255.0; }
    static double meanLuma(const DecodedPicture& p) {
        double sum = 0;
        for (std::uint8_t v : p.luma) sum += v;
        return p.luma.empty() ? 0 : sum / static_cast<double>(p.luma.size());
    }
    static std::uint32_t grey(int value) {
        const auto v = static_cast<std::uint32_t>(value);
        return 0xFF000000u | v << 16 | v << 8 | v;
    }

    sim::Display display;
    // Tests that end the Sender early reset `sender`; `s` is then gone too.
    std::unique_ptr<Sender> sender = std::make_unique<Sender>();
    Sender& s = *sender;
    std::vector<std::string> setupLines;
    int tablet = -1;
    receiver::TrailerSplitter splitter;
    H264Decoder decoder;
};

// The streaming loop's cases, one `Param` each, on the test clock, so that
// its pacing runs without waiting.
template <typename Param>
class SimSenderOnTestClock : public SimSender, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override { platform::testclock::install(); }
    void TearDown() override {
        SimSender::TearDown();
        platform::testclock::uninstall();
    }
};

}  // namespace sendertest

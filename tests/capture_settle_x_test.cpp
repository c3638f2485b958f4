// Frames painted in timed pieces, as a whole screen is when an application
// draws it in several requests: once the capture has seen a second of them,
// it copies each frame whole, at 1080p and at 2160p.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <time.h>

#include "capture_x_support.h"
#include "x_server_fixture.h"

namespace {

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

constexpr int kPieces = 4;
constexpr auto kPieceGap = std::chrono::microseconds(1000);
constexpr auto kFrameInterval = std::chrono::microseconds(16'667);
constexpr std::uint32_t kColours[] = {0xC02020, 0x20C020, 0x2020C0};

struct Counts {
    int frames = 0;
    int halfPainted = 0;
};

// Paints frames of kPieces full-width bands half as tall as their share of
// the screen, each band a request of its own with a pause before the next, for `seconds`; counts the frames taken after
// the first second (which the capture learns from) and those whose bands do not all show the same frame.
Counts takePaintedInPieces(Sender& sender, const std::string& display, int width, int height, double seconds) {
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        XClient client(display);
        auto next = std::chrono::steady_clock::now();
        for (int frame = 0; painting; ++frame) {
            for (int piece = 0; piece < kPieces; ++piece) {
                if (piece > 0) std::this_thread::sleep_for(kPieceGap);
                client.fill(0, piece * height / kPieces, width, height / (2 * kPieces), kColours[frame % 3]);
            }
            next += kFrameInterval;
            std::this_thread::sleep_until(next);
        }
    });
    Counts counts;
    const std::int64_t start = monotonicUs();
    while (monotonicUs() - start < static_cast<std::int64_t>(seconds * 1e6)) {
        DXGI_OUTDUPL_FRAME_INFO info{};
        if (acquireFrame(sender, 100, info) != S_OK || info.LastPresentTime.QuadPart == 0) continue;
        if (monotonicUs() - start < 1'000'000) continue;
        ++counts.frames;
        const std::uint32_t first = rgbAt(sender.desktopTexture.get(), width / 2, height / (4 * kPieces));
        for (int piece = 1; piece < kPieces; ++piece)
            if (rgbAt(sender.desktopTexture.get(), width / 2, piece * height / kPieces + height / (4 * kPieces)) !=
                first) {
                ++counts.halfPainted;
                break;
            }
    }
    painting = false;
    painter.join();
    return counts;
}

template <int Width, int Height>
class CaptureXSettle : public OnXvfb<Width, Height> {
protected:
    void run() {
        if (!this->server) GTEST_SKIP() << "no Xvfb";
        this->server->becomeDisplay();
        bool ok = false;
        initCaptureLines(sender, L"screen", false, ok);
        ASSERT_TRUE(ok);
        const Counts counts = takePaintedInPieces(sender, this->server->display(), Width, Height, 3.0);
        // About 60 a second; every frame painted should come at least once
        // in two.
        EXPECT_GE(counts.frames, 60);
        // A fixed wait of 0.75 ms took three in four half painted. A machine
        // busy with other work (the whole suite at once) still stretches a
        // gap past what was learned now and then: a few in a hundred.
        EXPECT_LE(counts.halfPainted, counts.frames / 10) << counts.halfPainted << " half painted of " << counts.frames;
    }
    Sender sender;
};

using CaptureXSettle1080 = CaptureXSettle<1920, 1080>;
using CaptureXSettle2160 = CaptureXSettle<3840, 2160>;

TEST_F(CaptureXSettle1080, FramesPaintedInTimedPiecesAreTakenWhole) { run(); }

// Damage that comes while a frame is copied belongs to the next one: the
// server reports an area once until it is copied, so damage forgotten then
// would leave its area unchanged for good. The same square painted again
// and again, then once more in a last colour: that colour arrives.
TEST_F(CaptureXSettle1080, APaintGoingOnDuringTheCopyReachesTheNextFrame) {
    if (!server) GTEST_SKIP() << "no Xvfb";
    server->becomeDisplay();
    bool ok = false;
    initCaptureLines(sender, L"screen", false, ok);
    ASSERT_TRUE(ok);
    constexpr std::uint32_t kLast = 0x10E0E0;
    std::atomic<bool> painted{false};
    std::thread painter([&] {
        XClient client(server->display());
        const std::int64_t start = monotonicUs();
        for (int i = 0; monotonicUs() - start < 1'000'000; ++i) client.fill(0, 0, 1920, 1080, 0x010101u * (i % 200));
        client.fill(0, 0, 1920, 1080, kLast);
        painted = true;
    });
    const std::int64_t start = monotonicUs();
    bool arrived = false;
    while (!arrived && monotonicUs() - start < 4'000'000) {
        DXGI_OUTDUPL_FRAME_INFO info{};
        if (acquireFrame(sender, 50, info) == S_OK && painted)
            arrived = rgbAt(sender.desktopTexture.get(), 960, 540) == kLast;
    }
    painter.join();
    EXPECT_TRUE(arrived);
}
TEST_F(CaptureXSettle2160, FramesPaintedInTimedPiecesAreTakenWhole) { run(); }

}  // namespace

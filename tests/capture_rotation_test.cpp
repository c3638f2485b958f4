// A rotated monitor comes upright on the tablet: its frames arrive in the
// monitor's own orientation, the picture has the desktop's (and the size
// line names it), the marked top-left corner of the desktop is the
// picture's top-left corner, and the pointer is where it is on the
// desktop. The streaming loop on a rotated simulated monitor, decoded.
#include "platform/sim/capture/cursor_sim.h"
#include "sender_sim_fixture.h"

namespace {

using RotatedMonitor = sendertest::SimSenderOnTestClock<DXGI_MODE_ROTATION>;

INSTANTIATE_TEST_SUITE_P(Rotations, RotatedMonitor,
                         ::testing::Values(DXGI_MODE_ROTATION_IDENTITY, DXGI_MODE_ROTATION_ROTATE90,
                                           DXGI_MODE_ROTATION_ROTATE180, DXGI_MODE_ROTATION_ROTATE270));

// The mean luma of the decoded block [x0, x1) x [y0, y1).
double blockLuma(const DecodedPicture& p, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += p.luma[static_cast<std::size_t>(y) * p.width + x];
    return sum / ((x1 - x0) * (y1 - y0));
}

TEST_P(RotatedMonitor, ThePictureIsUprightWithThePointerInPlace) {
    const DXGI_MODE_ROTATION rotation = GetParam();
    const bool portrait = rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270;
    const int width = portrait ? 48 : 64, height = portrait ? 64 : 48;
    // A light desktop as the user sees it, its top-left corner marked white.
    std::vector<std::uint32_t> desktop(static_cast<std::size_t>(width) * height, grey(200));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) desktop[static_cast<std::size_t>(y) * width + x] = grey(255);
    sim::Output& monitor = display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, width, height});
    monitor.rotation(rotation).uprightImage(desktop);
    for (int i = 0; i < 5; ++i) monitor.timeout();
    monitor.action([this] { leave(); });
    // A black pointer, its hot spot at its top-left corner, at (30, 20) of
    // the desktop.
    sim::Pointer pointer;
    pointer.solidShape(6, 6, 0xFF000000, 0, 0).at(30, 20);

    start(0);
    EXPECT_NE(std::find(setupLines.begin(), setupLines.end(),
                        "picture size " + std::to_string(width) + "x" + std::to_string(height)),
              setupLines.end());
    {
        StderrCapture quiet;
        EXPECT_EQ(s.stream(), 0);
    }
    std::vector<DecodedPicture> pictures = decoded();
    ASSERT_FALSE(pictures.empty());
    const DecodedPicture& p = pictures.back();
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.height, height);
    const double white = lumaOf(255), light = lumaOf(200), black = lumaOf(0);
    // The marked corner and the three others (away from the pointer).
    EXPECT_NEAR(blockLuma(p, 1, 1, 7, 7), white, 6) << "top left";
    EXPECT_NEAR(blockLuma(p, width - 7, 1, width - 1, 7), light, 6) << "top right";
    EXPECT_NEAR(blockLuma(p, 1, height - 7, 7, height - 1), light, 6) << "bottom left";
    EXPECT_NEAR(blockLuma(p, width - 7, height - 7, width - 1, height - 1), light, 6) << "bottom right";
    // The pointer's hot spot is at its place and its shape stands upright:
    // the 6x6 block reaches right and down from the hot spot, whatever the
    // turn.
    EXPECT_NEAR(blockLuma(p, 31, 21, 35, 25), black, 20) << "pointer";
}

TEST_P(RotatedMonitor, ANewModeIsLetterboxedUpright) {
    const DXGI_MODE_ROTATION rotation = GetParam();
    const bool portrait = rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270;
    const int width = portrait ? 48 : 64, height = portrait ? 64 : 48;
    // The monitor takes a mode half as wide (as the user sees it), with its
    // top-left corner marked: the picture keeps its size, and the new
    // desktop comes upright into its middle, between black bars.
    const int newWidth = width / 2;
    std::vector<std::uint32_t> after(static_cast<std::size_t>(newWidth) * height, grey(200));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) after[static_cast<std::size_t>(y) * newWidth + x] = grey(255);
    sim::Output& monitor = display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, width, height});
    monitor.rotation(rotation).desktopImage(grey(100));
    for (int i = 0; i < 3; ++i) monitor.timeout();
    monitor.newMode(newWidth, height).uprightImage(after);
    for (int i = 0; i < 5; ++i) monitor.timeout();
    monitor.action([this] { leave(); });
    start(0);
    {
        StderrCapture quiet;
        EXPECT_EQ(s.stream(), 0);
    }
    std::vector<DecodedPicture> pictures = decoded();
    ASSERT_FALSE(pictures.empty());
    const DecodedPicture& p = pictures.back();
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.height, height);
    const int left = width / 4;  // where the letterboxed desktop starts
    EXPECT_NEAR(blockLuma(p, 1, 1, left - 1, height - 1), lumaOf(0), 6) << "left bar";
    EXPECT_NEAR(blockLuma(p, width - left + 1, 1, width - 1, height - 1), lumaOf(0), 6) << "right bar";
    EXPECT_NEAR(blockLuma(p, left + 1, 1, left + 7, 7), lumaOf(255), 6) << "marked corner";
    EXPECT_NEAR(blockLuma(p, width - left - 7, height - 7, width - left - 1, height - 1), lumaOf(200), 6)
        << "bottom right of the desktop";
}

}  // namespace

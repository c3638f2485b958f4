// What the screen-copy duplication says of a frame, in this process,
// against a real sway: the layer offers no dirty or move rectangles to
// read, so no frame may say it has metadata, however many rectangles the
// compositor named.
#include <gtest/gtest.h>

#include "capture_x_support.h"
#include "wayland_compositor.h"

namespace {

TEST(SwayFrameInfo, FramesWithDamageSayTheyHaveNoMetadata) {
    auto sway = Sway::start(320, 240);
    if (!sway) GTEST_SKIP() << Sway::missing();
    sway->becomeDisplay();
    ASSERT_TRUE(sway->command("output HEADLESS-1 bg #204080 solid_color"));
    Sender sender;
    bool ok = false;
    initCaptureLines(sender, L"HEADLESS-1", false, ok);
    ASSERT_TRUE(ok);
    int frames = 0;
    for (std::uint32_t colour : {0x802040u, 0x408020u, 0x204080u}) {
        char command[64];
        std::snprintf(command, sizeof(command), "output HEADLESS-1 bg #%06X solid_color", colour);
        ASSERT_TRUE(sway->command(command));
        acquireUntil(sender, [&](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO& info) {
            if (hr != S_OK || info.LastPresentTime.QuadPart == 0) return false;
            ++frames;
            EXPECT_EQ(info.TotalMetadataBufferSize, 0u);
            return rgbAt(sender.desktopTexture.get(), 160, 120) == colour;
        });
    }
    EXPECT_GE(frames, 3);
}

}  // namespace

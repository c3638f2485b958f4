// Pointer drawing on the simulated pointer: placement at the hot spot, the
// monitor's edges, clipping, blending and the hot-spot cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/sender.h"
#include "platform/dxgi_backend.h"
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"
#include "platform/sim/capture/cursor_sim.h"
#include "release_tracker.h"

namespace {

constexpr std::uint32_t kDesktop = 0xFF0000FF;  // opaque blue
constexpr std::uint32_t kPointer = 0xFFFF0000;  // opaque red

class DrawCursorSim : public ::testing::Test {
protected:
    void TearDown() override { platform::faults::clear(); }

    // A sender capturing a monitor at `rect`, its compose texture all desktop.
    void capture(RECT rect) {
        sender.desktopRect = rect;
        ASSERT_TRUE(
            SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                        sender.d3dDevice.put(), nullptr, sender.d3dContext.put())));
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = static_cast<UINT>(rect.right - rect.left);
        desc.Height = static_cast<UINT>(rect.bottom - rect.top);
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
        ASSERT_TRUE(SUCCEEDED(sender.d3dDevice->CreateTexture2D(&desc, nullptr, sender.composeTexture.put())));
        paintDesktop();
    }
    void paintDesktop() {
        platform::d3d::Texture* t = texture();
        for (UINT y = 0; y < t->height(); ++y)
            for (UINT x = 0; x < t->width(); ++x) reinterpret_cast<std::uint32_t*>(t->writableRow(y))[x] = kDesktop;
    }
    platform::d3d::Texture* texture() { return platform::d3d::textureFrom(sender.composeTexture.get()); }
    std::uint32_t pixel(int x, int y) { return reinterpret_cast<const std::uint32_t*>(texture()->row(y))[x]; }
    // The pointer-coloured pixels, as a bounding rectangle (empty when none).
    RECT drawnArea() {
        RECT area{1 << 30, 1 << 30, -1, -1};
        int count = 0;
        for (int y = 0; y < static_cast<int>(texture()->height()); ++y)
            for (int x = 0; x < static_cast<int>(texture()->width()); ++x)
                if (pixel(x, y) != kDesktop) {
                    area = RECT{std::min<LONG>(area.left, x), std::min<LONG>(area.top, y),
                                std::max<LONG>(area.right, x + 1), std::max<LONG>(area.bottom, y + 1)};
                    ++count;
                }
        if (count == 0) return RECT{0, 0, 0, 0};
        EXPECT_EQ(count, (area.right - area.left) * (area.bottom - area.top)) << "a solid pointer draws a rectangle";
        return area;
    }

    sim::Pointer pointer;
    Sender sender;
};

void expectRect(const RECT& got, const RECT& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST_F(DrawCursorSim, DrawnAtTheHotSpotAndClippedAtEveryEdge) {
    struct Case {
        const char* what;
        RECT monitor;
        int width, height, hotX, hotY;
        POINT at;
        RECT drawn;  // in the picture; all zero: nothing drawn
    } cases[] = {
        {"hot spot 8,8 lands on the position", {0, 0, 320, 240}, 16, 16, 8, 8, {100, 100}, {92, 92, 108, 108}},
        {"top-left corner clips what lies left and above", {0, 0, 320, 240}, 16, 16, 8, 8, {0, 0}, {0, 0, 8, 8}},
        {"last column is still this monitor", {0, 0, 320, 240}, 16, 16, 0, 0, {319, 10}, {319, 10, 320, 26}},
        {"right edge belongs to the next monitor", {0, 0, 320, 240}, 16, 16, 0, 0, {320, 10}, {0, 0, 0, 0}},
        {"bottom edge belongs to the next monitor", {0, 0, 320, 240}, 16, 16, 0, 0, {10, 240}, {0, 0, 0, 0}},
        {"left of the monitor", {0, 0, 320, 240}, 16, 16, 0, 0, {-1, 10}, {0, 0, 0, 0}},
        {"second monitor's offset", {1920, 0, 2240, 240}, 16, 16, 0, 0, {2000, 100}, {80, 100, 96, 116}},
        {"monitor above and left of the origin", {-320, -240, 0, 0}, 4, 4, 0, 0, {-10, -5}, {310, 235, 314, 239}},
        {"pointer larger than the monitor", {0, 0, 320, 240}, 700, 500, 350, 250, {160, 120}, {0, 0, 320, 240}},
        {"bottom-right corner", {0, 0, 320, 240}, 32, 32, 2, 2, {319, 239}, {317, 237, 320, 240}},
        {"hot spot far outside the image", {0, 0, 320, 240}, 8, 8, 5000, 5000, {100, 100}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture(c.monitor);
        pointer.solidShape(c.width, c.height, kPointer, c.hotX, c.hotY).at(c.at.x, c.at.y);
        sender.drawCursor();
        expectRect(drawnArea(), c.drawn);
    }
}

TEST_F(DrawCursorSim, HiddenPointerLeavesNoTrace) {
    capture({0, 0, 64, 64});
    pointer.solidShape(8, 8, kPointer, 0, 0).at(10, 10).hide();
    sender.drawCursor();
    expectRect(drawnArea(), {0, 0, 0, 0});
}

TEST_F(DrawCursorSim, PremultipliedPixelsAreBlendedOverTheDesktop) {
    capture({0, 0, 16, 16});
    // Opaque, half-covering red, fully transparent, and additive-looking
    // premultiplied white at a quarter.
    pointer.shape(4, 1, {0xFFFF0000, 0x80400000, 0x00000000, 0x40404040}, 0, 0).at(2, 3);
    sender.drawCursor();
    EXPECT_EQ(pixel(2, 3), 0xFFFF0000u);
    EXPECT_EQ(pixel(3, 3), 0xFF40007Fu);
    EXPECT_EQ(pixel(4, 3), kDesktop);
    EXPECT_EQ(pixel(5, 3), 0xFF4040FFu);
    EXPECT_EQ(pixel(6, 3), kDesktop);
}

TEST_F(DrawCursorSim, HotSpotIsAskedOncePerShapeAndItsBitmapsAreFreed) {
    capture({0, 0, 64, 64});
    platform::faults::countCalls(true);
    pointer.solidShape(8, 8, kPointer, 1, 1).at(20, 20);
    HCURSOR arrow = pointer.handle();
    for (int i = 0; i < 3; ++i) sender.drawCursor();
    EXPECT_EQ(platform::faults::calls("GetIconInfo"), 1);
    pointer.solidShape(8, 8, kPointer, 4, 4);
    sender.drawCursor();
    sender.drawCursor();
    EXPECT_EQ(platform::faults::calls("GetIconInfo"), 2);
    pointer.useShape(arrow);
    paintDesktop();
    sender.drawCursor();
    EXPECT_EQ(platform::faults::calls("GetIconInfo"), 3);
    expectRect(drawnArea(), {19, 19, 27, 27});
    EXPECT_EQ(platform::faults::calls("DeleteObject"), 6);
    EXPECT_EQ(platform::cursor::liveBitmaps(), 0);
}

TEST_F(DrawCursorSim, FailedStepsLeaveThePictureWithoutPointer) {
    const char* calls[] = {"GetCursorInfo", "GetIconInfo", "IDXGISurface1::GetDC"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        capture({0, 0, 64, 64});
        // A fresh shape each time, so the hot spot must be asked for.
        pointer.solidShape(8, 8, kPointer, 0, 0).at(10, 10);
        platform::faults::clear();
        platform::faults::failOn(call, 1, E_FAIL);
        sender.drawCursor();
        expectRect(drawnArea(), {0, 0, 0, 0});
        // The next picture has it again; the hot spot is asked for unless
        // the failed picture got as far as caching it.
        platform::faults::clear();
        platform::faults::countCalls(true);
        sender.drawCursor();
        expectRect(drawnArea(), {10, 10, 18, 18});
        EXPECT_EQ(platform::faults::calls("GetIconInfo"), std::string(call) == "IDXGISurface1::GetDC" ? 0 : 1);
        sender.composeTexture.reset();
    }
}

TEST_F(DrawCursorSim, ComposeTextureWithoutSurfaceIsLeftAlone) {
    std::vector<std::string> releases;
    ReleaseTracker notATexture("composeTexture", releases);
    sender.desktopRect = RECT{0, 0, 64, 64};
    sender.composeTexture.attach(notATexture.as<ID3D11Texture2D>());
    pointer.solidShape(8, 8, kPointer, 0, 0).at(10, 10);
    sender.drawCursor();
    sender.composeTexture.reset();
    EXPECT_EQ(platform::cursor::liveBitmaps(), 0);
}

}  // namespace

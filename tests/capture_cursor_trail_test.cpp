// The compose texture takes only the rows that changed from the desktop
// texture for each picture, and the pointer is drawn into it afterwards: the
// rows the pointer covered in the previous picture must go back to the
// desktop's content, so that a moving, hidden or reshaped pointer leaves no
// trail, also where the desktop changes under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "app/sender.h"
#include "platform/linux/d3d/texture.h"
#include "platform/sim/capture/cursor_sim.h"

namespace {

constexpr UINT kWidth = 96;
constexpr UINT kHeight = 64;
constexpr std::uint32_t kPointer = 0xFFFF0000;  // opaque red

class CursorTrail : public ::testing::Test {
protected:
    void SetUp() override {
        sender.desktopRect = RECT{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
        ASSERT_TRUE(
            SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                        sender.d3dDevice.put(), nullptr, sender.d3dContext.put())));
        frame = make();
        sender.desktopTexture = make();
        sender.composeTexture = make();
        // The capture frame's writer records what it writes.
        for (UINT y = 0; y < kHeight; ++y) paintRow(y, 0xFF000000u | y);
        texture(frame.get())->noteWritten(texture(frame.get())->rows(0, kHeight));
    }
    CP<ID3D11Texture2D> make() {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = kWidth;
        desc.Height = kHeight;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
        CP<ID3D11Texture2D> t;
        EXPECT_TRUE(SUCCEEDED(sender.d3dDevice->CreateTexture2D(&desc, nullptr, t.put())));
        return t;
    }
    static platform::d3d::Texture* texture(ID3D11Texture2D* t) { return platform::d3d::textureFrom(t); }
    void paintRow(UINT y, std::uint32_t value) {
        auto* row = reinterpret_cast<std::uint32_t*>(texture(frame.get())->unrecordedRow(y));
        for (UINT x = 0; x < kWidth; ++x) row[x] = value + (x << 8);
    }
    // One pass of the loop and one picture: the new desktop image (if any)
    // into the desktop texture, then the compose copy and the pointer.
    void picture() {
        sender.d3dContext->CopyResource(sender.desktopTexture.get(), frame.get());
        sender.d3dContext->CopyResource(sender.composeTexture.get(), sender.desktopTexture.get());
        sender.drawCursor();
    }
    // Pixels of the compose texture that are neither the desktop's nor,
    // inside the pointer's rectangle, the pointer's.
    int wrongPixels(bool showing, int left, int top, int size) {
        const platform::d3d::Texture* compose = texture(sender.composeTexture.get());
        const platform::d3d::Texture* desktop = texture(frame.get());
        int wrong = 0;
        for (UINT y = 0; y < kHeight; ++y) {
            const auto* got = reinterpret_cast<const std::uint32_t*>(compose->row(y));
            const auto* want = reinterpret_cast<const std::uint32_t*>(desktop->row(y));
            for (UINT x = 0; x < kWidth; ++x) {
                bool covered = showing && static_cast<int>(x) >= left && static_cast<int>(x) < left + size &&
                               static_cast<int>(y) >= top && static_cast<int>(y) < top + size;
                wrong += got[x] != (covered ? kPointer : want[x]);
            }
        }
        return wrong;
    }

    sim::Pointer pointer;
    Sender sender;
    CP<ID3D11Texture2D> frame;
};

TEST_F(CursorTrail, PointerLeavesNoTrailWhateverChanges) {
    struct Step {
        const char* what;
        int x, y;  // pointer position; hot spot 2, 2
        int size;  // pointer shape: size x size
        bool showing;
        UINT paintTop, paintBottom;  // desktop rows that change before the picture
    };
    const Step steps[] = {
        {"first picture", 10, 10, 8, true, 0, 0},
        {"moves down, desktop still", 10, 30, 8, true, 0, 0},
        {"moves right on the same rows", 50, 30, 8, true, 0, 0},
        {"desktop changes under the pointer", 50, 30, 8, true, 28, 34},
        {"moves while the desktop changes elsewhere", 70, 50, 8, true, 5, 6},
        {"larger shape", 70, 50, 16, true, 0, 0},
        {"smaller shape again", 70, 50, 4, true, 0, 0},
        {"hidden", 70, 50, 4, false, 0, 0},
        {"shown at the top edge, clipped", 40, 0, 8, true, 0, 0},
        {"to the bottom edge", 40, 63, 8, true, 60, 64},
        {"off the monitor", 200, 10, 8, true, 0, 0},
        {"back", 3, 3, 8, true, 0, 0},
    };
    std::uint32_t value = 0xFF100000;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.paintBottom > s.paintTop) {
            value += 0x00010000;
            for (UINT y = s.paintTop; y < s.paintBottom; ++y) paintRow(y, value);
            texture(frame.get())->noteWritten(texture(frame.get())->rows(s.paintTop, s.paintBottom));
        }
        pointer.solidShape(s.size, s.size, kPointer, 2, 2).at(s.x, s.y);
        if (s.showing)
            pointer.show();
        else
            pointer.hide();
        picture();
        const bool onMonitor = s.showing && s.x < static_cast<int>(kWidth) && s.y < static_cast<int>(kHeight);
        EXPECT_EQ(wrongPixels(onMonitor, s.x - 2, s.y - 2, s.size), 0);
    }
}

}  // namespace

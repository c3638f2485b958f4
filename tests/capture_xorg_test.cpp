// Capture from Xorg with the dummy video driver: several monitors on one
// screen, and a mode change while a duplication runs, which Xvfb cannot do.
#include <gtest/gtest.h>
#include <unistd.h>

#include "capture_x_support.h"
#include "x_server_fixture.h"

namespace {

class CaptureXorg : public OnXorgDummy {
protected:
    void SetUp() override {
        OnXorgDummy::SetUp();
        if (!server) return;
        server->becomeDisplay();
    }
    void xrandr(std::vector<std::string> args) {
        args.insert(args.begin(), "xrandr");
        ASSERT_EQ(server->runClient(args), 0);
    }

    // FIRST and SECOND side by side on a 3840 × 1080 screen.
    void sideBySide() {
        xrandr({"-s", "3840x1080"});
        xrandr({"--setmonitor", "FIRST", "1920/508x1080/286+0+0", "DUMMY0"});
        xrandr({"--setmonitor", "SECOND", "1920/508x1080/286+1920+0", "none"});
    }
    // Capture of SECOND on a black screen, its first frame taken.
    void captureSecondOnBlack(XClient& client) {
        client.fill(0, 0, 3840, 1080, 0x000000);
        client.movePointer(10, 10);
        bool ok = false;
        initCaptureLines(sender, L"SECOND", false, ok);
        ASSERT_TRUE(ok);
        DXGI_OUTDUPL_FRAME_INFO info{};
        ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
    }

    Sender sender;
};

TEST_F(CaptureXorg, SecondMonitorIsListedChosenAndGetsThePointerAtItsOffset) {
    sideBySide();
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.fill(0, 0, 3840, 1080, 0x000000);
    client.movePointer(2000, 100);

    bool ok = false;
    std::vector<std::string> lines = initCaptureLines(sender, L"second", true, ok);
    ASSERT_TRUE(ok);
    std::string adapter = "adapter 0 (X display " + server->display() + "): ";
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], adapter + "output 0 = FIRST  1920x1080");
    EXPECT_EQ(lines[1], adapter + "output 1 = SECOND  1920x1080");
    EXPECT_EQ(lines[2].rfind("capturing SECOND on adapter X display " + server->display() + " (", 0), 0u);
    EXPECT_EQ(lines[3], "picture size 1920x1080");
    EXPECT_EQ(sender.desktopRect.left, 1920);
    EXPECT_EQ(sender.desktopRect.right, 3840);

    DXGI_OUTDUPL_FRAME_INFO info{};
    ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
    sender.d3dContext->CopyResource(sender.composeTexture.get(), sender.desktopTexture.get());
    sender.drawCursor();

    // The pointer's own image, blended over the black desktop, with its hot
    // spot at 2000 − 1920, 100; nothing of it anywhere else.
    XClient::CursorImage cursor = client.cursor();
    ASSERT_GT(cursor.width, 0);
    int left = 80 - cursor.hotX;
    int top = 100 - cursor.hotY;
    int opaque = 0;
    for (int y = 0; y < 1080; y += (y >= top - 2 && y < top + cursor.height + 2) ? 1 : 7) {
        for (int x = 0; x < 1920; ++x) {
            bool inside = x >= left && x < left + cursor.width && y >= top && y < top + cursor.height;
            std::uint32_t expected = 0;
            if (inside) {
                std::uint32_t argb = cursor.argb[static_cast<std::size_t>(y - top) * cursor.width + (x - left)];
                expected = argb & 0x00FFFFFFu;
                if ((argb >> 24) == 0xFF) ++opaque;
            }
            ASSERT_EQ(rgbAt(sender.composeTexture.get(), x, y), expected) << x << "," << y;
        }
    }
    EXPECT_GT(opaque, 0);
}

TEST_F(CaptureXorg, OnlyChangesOnTheCapturedMonitorArriveAtTheirPlaceInIt) {
    sideBySide();
    XClient client(server->display());
    ASSERT_NO_FATAL_FAILURE(captureSecondOnBlack(client));
    DXGI_OUTDUPL_FRAME_INFO info{};
    acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return hr == DXGI_ERROR_WAIT_TIMEOUT; });

    client.fill(100, 100, 400, 400, 0xFFFFFF);  // on FIRST only
    client.movePointer(500, 500);
    EXPECT_EQ(acquireFrame(sender, 300, info), DXGI_ERROR_WAIT_TIMEOUT);
    client.movePointer(2500, 500);  // onto SECOND
    ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
    EXPECT_NE(info.LastMouseUpdateTime.QuadPart, 0);
    EXPECT_TRUE(info.PointerPosition.Visible);
    EXPECT_EQ(info.PointerPosition.Position.x, 580);

    // A small change, and a band across the whole monitor.
    client.fill(2100, 300, 30, 20, 0x00FF00);
    client.fill(1900, 700, 1940, 4, 0x0000FF);
    acquireUntil(sender, [&](HRESULT, const DXGI_OUTDUPL_FRAME_INFO&) {
        return rgbAt(sender.desktopTexture.get(), 1919, 703) == 0x0000FFu &&
               rgbAt(sender.desktopTexture.get(), 180, 300) == 0x00FF00u;
    });
    ID3D11Texture2D* desktop = sender.desktopTexture.get();
    EXPECT_EQ(rgbAt(desktop, 180, 300), 0x00FF00u);
    EXPECT_EQ(rgbAt(desktop, 209, 319), 0x00FF00u);
    EXPECT_EQ(rgbAt(desktop, 210, 319), 0x000000u);
    EXPECT_EQ(rgbAt(desktop, 0, 700), 0x0000FFu);
    EXPECT_EQ(rgbAt(desktop, 1919, 703), 0x0000FFu);
    EXPECT_EQ(rgbAt(desktop, 0, 704), 0x000000u);
    EXPECT_EQ(rgbAt(desktop, 150, 150), 0x000000u);  // FIRST's change is not here
}

TEST_F(CaptureXorg, ModeChangeLosesTheCaptureAndANewDuplicationHasTheNewSize) {
    XClient client(server->display());
    bool ok = false;
    initCaptureLines(sender, L"DUMMY0", false, ok);
    ASSERT_TRUE(ok);
    DXGI_OUTDUPL_FRAME_INFO info{};
    ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
    client.fill(0, 0, 64, 64, 0x808080);
    ASSERT_EQ(acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return hr == S_OK; }), S_OK);

    xrandr({"-s", "1280x1024"});
    HRESULT hr =
        acquireUntil(sender, [](HRESULT h, const DXGI_OUTDUPL_FRAME_INFO&) { return h == DXGI_ERROR_ACCESS_LOST; });
    ASSERT_EQ(hr, DXGI_ERROR_ACCESS_LOST);
    // The old duplication cannot follow; it stays lost until replaced.
    EXPECT_EQ(acquireFrame(sender, 10, info), DXGI_ERROR_ACCESS_LOST);

    ASSERT_EQ(sender.dxgiOutput->DuplicateOutput(sender.d3dDevice.get(), sender.duplication.put()), S_OK);
    DXGI_OUTDUPL_DESC desc{};
    sender.duplication->GetDesc(&desc);
    EXPECT_EQ(desc.ModeDesc.Width, 1280u);
    EXPECT_EQ(desc.ModeDesc.Height, 1024u);
    DXGI_OUTPUT_DESC outputDesc{};
    ASSERT_EQ(sender.dxgiOutput->GetDesc(&outputDesc), S_OK);
    EXPECT_EQ(outputDesc.DesktopCoordinates.right, 1280);
    EXPECT_EQ(outputDesc.DesktopCoordinates.bottom, 1024);

    CP<IDXGIResource> resource;
    EXPECT_EQ(sender.duplication->AcquireNextFrame(2000, &info, resource.put()), S_OK);
    EXPECT_NE(info.LastPresentTime.QuadPart, 0);
    D3D11_TEXTURE2D_DESC frame{};
    CP<ID3D11Texture2D> texture;
    ASSERT_EQ(resource->QueryInterface(IID_ID3D11Texture2D, texture.putVoid()), S_OK);
    texture->GetDesc(&frame);
    EXPECT_EQ(frame.Width, 1280u);
    EXPECT_EQ(frame.Height, 1024u);
    sender.duplication->ReleaseFrame();
}

// Redefining or removing a monitor sends no event; the duplication still
// notices within a few of the loop's waits and gives up.
TEST_F(CaptureXorg, MonitorRemovedResizedOrMovedWithoutAnEventLosesTheCapture) {
    // This server refuses to redefine a monitor in place, so a new
    // definition is a removal and a new monitor of the same name, at once.
    struct Case {
        const char* what;
        const char* geometry;  // of the new definition; none: removed
    };
    const Case cases[] = {
        {"removed", nullptr},
        {"narrower", "1280/338x1080/286+1920+0"},
        {"moved", "1920/508x1080/286+1600+0"},
    };
    xrandr({"-s", "3840x1080"});
    xrandr({"--setmonitor", "FIRST", "1920/508x1080/286+0+0", "DUMMY0"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->runClient({"xrandr", "--delmonitor", "SECOND"});  // the last case's, if any
        xrandr({"--setmonitor", "SECOND", "1920/508x1080/286+1920+0", "none"});
        Sender one;
        bool ok = false;
        initCaptureLines(one, L"SECOND", false, ok);
        ASSERT_TRUE(ok);
        DXGI_OUTDUPL_FRAME_INFO info{};
        ASSERT_EQ(acquireFrame(one, 2000, info), S_OK);
        xrandr({"--delmonitor", "SECOND"});
        if (c.geometry != nullptr) xrandr({"--setmonitor", "SECOND", c.geometry, "none"});
        // About a second of the loop's 20 ms waits, with room for a slow machine.
        HRESULT hr = acquireUntil(
            one, [](HRESULT h, const DXGI_OUTDUPL_FRAME_INFO&) { return h == DXGI_ERROR_ACCESS_LOST; }, 40);
        EXPECT_EQ(hr, DXGI_ERROR_ACCESS_LOST);
    }
}

// A monitor that moved keeps its size: after the lost capture the new
// duplication copies it from its new place, and the sender's following of
// the screen takes the place, so the pointer is drawn where it is on it.
TEST_F(CaptureXorg, MovedMonitorIsCapturedAndGetsThePointerAtItsNewPlace) {
    sideBySide();
    XClient client(server->display());
    ASSERT_NO_FATAL_FAILURE(captureSecondOnBlack(client));
    DXGI_OUTDUPL_FRAME_INFO info{};

    xrandr({"--delmonitor", "SECOND"});
    xrandr({"--setmonitor", "SECOND", "1920/508x1080/286+1600+0", "none"});
    ASSERT_EQ(acquireUntil(
                  sender, [](HRESULT h, const DXGI_OUTDUPL_FRAME_INFO&) { return h == DXGI_ERROR_ACCESS_LOST; }, 40),
              DXGI_ERROR_ACCESS_LOST);
    client.fill(1600, 0, 20, 20, 0xFF0000);  // the new top-left corner
    client.movePointer(1700, 200);
    client.sync();
    ASSERT_EQ(sender.dxgiOutput->DuplicateOutput(sender.d3dDevice.get(), sender.duplication.put()), S_OK);
    bool changed = true;
    ASSERT_TRUE(sender.resizeCapture(changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(sender.desktopRect.left, 1600);
    EXPECT_EQ(sender.desktopRect.right, 3520);

    ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
    EXPECT_EQ(rgbAt(sender.desktopTexture.get(), 0, 0), 0xFF0000u);
    EXPECT_EQ(rgbAt(sender.desktopTexture.get(), 20, 0), 0x000000u);
    sender.d3dContext->CopyResource(sender.composeTexture.get(), sender.desktopTexture.get());
    sender.drawCursor();
    XClient::CursorImage cursor = client.cursor();
    ASSERT_GT(cursor.width, 0);
    int opaque = 0, shown = 0;
    for (int y = 0; y < cursor.height; ++y)
        for (int x = 0; x < cursor.width; ++x) {
            std::uint32_t argb = cursor.argb[static_cast<std::size_t>(y) * cursor.width + x];
            if ((argb >> 24) != 0xFF) continue;
            ++opaque;
            if (rgbAt(sender.composeTexture.get(), 100 - cursor.hotX + x, 200 - cursor.hotY + y) ==
                (argb & 0x00FFFFFFu))
                ++shown;
        }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(shown, opaque);
}

}  // namespace

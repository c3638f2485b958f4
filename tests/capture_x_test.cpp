// Capture from a real Xvfb: the listing, the choice, frames carrying what
// an X client drew, a still screen, pointer moves and a vanishing server.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <time.h>
#include <fstream>

#include "app/log.h"
#include "capture_x_support.h"
#include "platform/dxgi_backend.h"
#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/x11/x_gpu_vendor.h"
#include "platform/linux/x11/x_image_grabber.h"
#include "x_server_fixture.h"

namespace {

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

class CaptureX : public OnXvfb<1920, 1080> {
protected:
    void SetUp() override {
        OnXvfb::SetUp();
        if (!server) return;
        server->becomeDisplay();
    }

    // Starts capture of the one monitor and takes the first frame (the
    // whole desktop, as a new duplication gives it).
    void startCapture() {
        bool ok = false;
        initCaptureLines(sender, L"screen", false, ok);
        ASSERT_TRUE(ok);
        DXGI_OUTDUPL_FRAME_INFO info{};
        ASSERT_EQ(acquireFrame(sender, 1000, info), S_OK);
        EXPECT_NE(info.LastPresentTime.QuadPart, 0);
    }

    // A black screen, the capture started on it, and its first frames
    // taken until the screen is still.
    void startOnBlackScreen(XClient& client) {
        client.fill(0, 0, 1920, 1080, 0x000000);
        startCapture();
        acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return hr == DXGI_ERROR_WAIT_TIMEOUT; });
    }

    Sender sender;
};

// A rectangle an X client fills with one colour.
struct Change {
    int x, y, w, h;
    std::uint32_t rgb;
};

TEST_F(CaptureX, ListsTheMonitorAndChoosesItRegardlessOfCase) {
    bool ok = false;
    std::vector<std::string> lines = initCaptureLines(sender, L"SCREEN", true, ok);
    ASSERT_TRUE(ok);
    std::string adapter = "X display " + server->display();
    std::vector<std::string> expected = {
        "adapter 0 (" + adapter + "): output 0 = screen  1920x1080",
        // Xvfb renders with no device, whatever GPU the machine has.
        "capturing screen on adapter " + adapter + " (other)",
        "picture size 1920x1080",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(sender.desktopRect.right, 1920);
    EXPECT_EQ(sender.desktopRect.bottom, 1080);
    EXPECT_EQ(sender.desktopWidth, 1920);
    EXPECT_EQ(sender.vendorId, 0u);
}

TEST_F(CaptureX, UnknownMonitorAndUnreachableDisplayFindNothing) {
    bool ok = true;
    EXPECT_EQ(initCaptureLines(sender, L"nowhere", false, ok), (std::vector<std::string>{"monitor nowhere not found"}));
    EXPECT_FALSE(ok);

    Sender other;
    setenv("DISPLAY", ":32765", 1);
    EXPECT_EQ(initCaptureLines(other, L"screen", true, ok), (std::vector<std::string>{"monitor screen not found"}));
    EXPECT_FALSE(ok);
}

TEST_F(CaptureX, MonitorsAreClippedToTheScreenAndOneWhollyOutsideIsRefused) {
    // The server takes monitors anywhere; only their part on the screen has
    // pixels.
    ASSERT_EQ(server->runClient({"xrandr", "--setmonitor", "EDGE", "800/200x600/150+1600+800", "none"}), 0);
    ASSERT_EQ(server->runClient({"xrandr", "--setmonitor", "OUTSIDE", "640/160x480/120+4000+0", "none"}), 0);
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.fill(0, 0, 1920, 1080, 0x000000);
    client.fill(1600, 800, 320, 280, 0x00FF00);

    bool ok = false;
    std::vector<std::string> lines = initCaptureLines(sender, L"EDGE", true, ok);
    ASSERT_TRUE(ok);
    std::string adapter = "adapter 0 (X display " + server->display() + "): ";
    EXPECT_NE(std::find(lines.begin(), lines.end(), adapter + "output 0 = EDGE  320x280"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), adapter + "output 1 = OUTSIDE  0x0"), lines.end());
    EXPECT_EQ(lines.back(), "picture size 320x280");
    DXGI_OUTDUPL_FRAME_INFO info{};
    ASSERT_EQ(acquireFrame(sender, 1000, info), S_OK);
    EXPECT_EQ(rgbAt(sender.desktopTexture.get(), 0, 0), 0x00FF00u);
    EXPECT_EQ(rgbAt(sender.desktopTexture.get(), 319, 279), 0x00FF00u);

    Sender outside;
    EXPECT_EQ(initCaptureLines(outside, L"outside", false, ok),
              (std::vector<std::string>{"monitor outside lies outside the screen"}));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(outside.duplication);
}

TEST_F(CaptureX, DrawnChangeArrivesWithItsPixels) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    startOnBlackScreen(client);

    client.fill(300, 200, 200, 50, 0x336699);
    LARGE_INTEGER before{};
    QueryPerformanceCounter(&before);
    DXGI_OUTDUPL_FRAME_INFO info{};
    ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
    EXPECT_GE(info.LastPresentTime.QuadPart, before.QuadPart);
    // The whole change may come in more than one frame.
    acquireUntil(sender, [&](HRESULT, const DXGI_OUTDUPL_FRAME_INFO&) {
        return rgbAt(sender.desktopTexture.get(), 499, 249) == 0x336699u;
    });
    ID3D11Texture2D* desktop = sender.desktopTexture.get();
    for (auto [x, y] : {std::pair{300, 200}, {499, 200}, {300, 249}, {499, 249}, {400, 225}})
        EXPECT_EQ(rgbAt(desktop, x, y), 0x336699u) << x << "," << y;
    for (auto [x, y] : {std::pair{299, 200}, {500, 200}, {300, 199}, {300, 250}, {0, 0}, {1919, 1079}})
        EXPECT_EQ(rgbAt(desktop, x, y), 0x000000u) << x << "," << y;
}

// A change half the screen wide or more comes as whole rows that the server
// writes straight into the frame; only the change counts as written, so
// that the copies, the conversion and the marker after it stay within its
// columns (a time stamp's width, not the screen's).
TEST_F(CaptureX, AWideChangeTakenAsWholeRowsCountsOnlyItsOwnColumnsAsWritten) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    startOnBlackScreen(client);
    platform::d3d::Texture* desktop = platform::d3d::textureFrom(sender.desktopTexture.get());
    ASSERT_NE(desktop, nullptr);
    const std::uint64_t before = desktop->version();

    client.fill(100, 300, 1100, 40, 0x336699);
    acquireUntil(sender, [&](HRESULT, const DXGI_OUTDUPL_FRAME_INFO&) {
        return rgbAt(sender.desktopTexture.get(), 1199, 339) == 0x336699u;
    });
    std::vector<platform::d3d::Area> written;
    ASSERT_TRUE(desktop->areasWrittenSince(before, written));
    ASSERT_FALSE(written.empty());
    for (const platform::d3d::Area& a : written) {
        EXPECT_GE(a.left, 100u) << a.left << "," << a.top << "-" << a.right << "," << a.bottom;
        EXPECT_LE(a.right, 1200u) << a.left << "," << a.top << "-" << a.right << "," << a.bottom;
    }
}

// Several changes of one frame, each copied its own way (a band of whole
// rows straight into the frame; narrow ones through the staging memory, more
// of them than it holds at once; a small one), all arrive with their pixels.
TEST_F(CaptureX, SeveralChangesOfOneFrameArriveWithTheirPixels) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    startOnBlackScreen(client);

    const Change changes[] = {{0, 100, 1920, 40, 0x112233},
                              {0, 200, 700, 860, 0x445566},
                              {800, 200, 700, 860, 0x778899},
                              {1600, 10, 100, 60, 0xAABBCC}};
    for (const Change& c : changes) client.fill(c.x, c.y, c.w, c.h, c.rgb);
    acquireUntil(sender, [&](HRESULT, const DXGI_OUTDUPL_FRAME_INFO&) {
        for (const Change& c : changes)
            if (rgbAt(sender.desktopTexture.get(), c.x + c.w - 1, c.y + c.h - 1) != c.rgb) return false;
        return true;
    });
    ID3D11Texture2D* desktop = sender.desktopTexture.get();
    for (const Change& c : changes) {
        for (auto [x, y] :
             {std::pair{c.x, c.y}, {c.x + c.w - 1, c.y}, {c.x, c.y + c.h - 1}, {c.x + c.w / 2, c.y + c.h / 2}})
            EXPECT_EQ(rgbAt(desktop, x, y), c.rgb) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{750, 600}, {1600, 600}, {1599, 10}, {0, 99}, {0, 140}})
        EXPECT_EQ(rgbAt(desktop, x, y), 0x000000u) << x << "," << y;
}

// The frame lends its memory to the desktop image taken from it, and the
// next frame is grabbed into other memory that lacks what changed since it
// was last the frame's. Changes in a new place each time, narrow and wide:
// each desktop image holds every change so far and nothing else, and keeps
// holding it while the next frame is grabbed, until it takes that one.
TEST_F(CaptureX, DesktopImagesStayWholeWhileFramesAlternateTheirMemory) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    startOnBlackScreen(client);

    const Change changes[] = {{100, 100, 80, 40, 0x102030}, {1500, 900, 200, 30, 0x405060},
                              {0, 500, 1920, 20, 0x708090}, {600, 50, 60, 600, 0xA0B0C0},
                              {1800, 0, 120, 90, 0xD0E0F0}, {300, 1000, 900, 80, 0x11AA22}};
    ID3D11Texture2D* desktop = sender.desktopTexture.get();
    auto shows = [&](const Change& c) {
        const int right = c.x + c.w - 1, bottom = c.y + c.h - 1;
        for (auto [x, y] : {std::pair{c.x, c.y}, {right, c.y}, {c.x, bottom}, {right, bottom}})
            if (rgbAt(desktop, x, y) != c.rgb) return false;
        return true;
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        const Change& c = changes[i];
        client.fill(c.x, c.y, c.w, c.h, c.rgb);
        client.sync();
        // The frame that brings the change, before it is copied: the
        // desktop image still shows the one before.
        DXGI_OUTDUPL_FRAME_INFO info{};
        CP<IDXGIResource> resource;
        ASSERT_EQ(sender.duplication->AcquireNextFrame(2000, &info, resource.put()), S_OK) << "change " << i;
        EXPECT_NE(rgbAt(desktop, c.x + c.w / 2, c.y + c.h / 2), c.rgb) << "change " << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_TRUE(shows(changes[j])) << "change " << j << " before " << i;
        CP<ID3D11Texture2D> frame;
        ASSERT_TRUE(SUCCEEDED(resource->QueryInterface(IID_ID3D11Texture2D, frame.putVoid())));
        sender.d3dContext->CopyResource(desktop, frame.get());
        resource.reset();
        frame.reset();
        sender.duplication->ReleaseFrame();
        acquireUntil(sender, [&](HRESULT, const DXGI_OUTDUPL_FRAME_INFO&) { return shows(c); });
        for (std::size_t j = 0; j <= i; ++j) EXPECT_TRUE(shows(changes[j])) << "change " << j << " after " << i;
        for (auto [x, y] : {std::pair{99, 99}, {181, 141}, {1000, 300}, {1499, 899}, {1919, 1079}, {0, 499}})
            EXPECT_EQ(rgbAt(desktop, x, y), 0x000000u) << x << "," << y << " after " << i;
    }
}

TEST(FrameCatchUp, WhatThePartsOfAFrameDoNotCoverIsAskedForAgain) {
    using platform::d3d::Area;
    using Part = platform::x::ImageGrabber::Part;
    struct Case {
        const char* name;
        std::vector<Area> stale;
        std::vector<Part> parts;
    };
    // Parts as the grabber takes them: root position (unused here), size,
    // place in the frame.
    auto part = [](int x, int y, int w, int h) { return Part{x + 5, y + 7, w, h, x, y}; };
    const Case cases[] = {
        {"WholeScreenAgain", {{0, 0, 64, 32}}, {part(0, 0, 64, 32)}},
        {"NothingNew", {{4, 4, 20, 10}}, {}},
        {"SamePlacesAgain", {{0, 0, 64, 2}, {10, 10, 20, 20}}, {part(0, 0, 64, 2), part(10, 10, 10, 10)}},
        {"MovedBox", {{10, 10, 20, 20}}, {part(14, 12, 10, 10)}},
        {"HoleInTheMiddle", {{0, 0, 30, 30}}, {part(10, 10, 10, 10)}},
        {"SeveralPartsAcrossOneArea",
         {{0, 0, 60, 20}, {40, 25, 64, 32}},
         {part(0, 0, 20, 20), part(15, 5, 30, 10), part(50, 0, 14, 32)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Area> asked = platform::x::uncovered(c.stale, c.parts);
        // On a 64 x 32 frame: every stale pixel that no part covers is
        // asked for exactly once, and nothing else is.
        for (UINT y = 0; y < 32; ++y)
            for (UINT x = 0; x < 64; ++x) {
                auto in = [x, y](const Area& a) { return x >= a.left && x < a.right && y >= a.top && y < a.bottom; };
                const bool stale = std::any_of(c.stale.begin(), c.stale.end(), in);
                const bool brought = std::any_of(c.parts.begin(), c.parts.end(), [&](const Part& p) {
                    return in(Area{static_cast<UINT>(p.toX), static_cast<UINT>(p.toY),
                                   static_cast<UINT>(p.toX + p.width), static_cast<UINT>(p.toY + p.height)});
                });
                const auto times = std::count_if(asked.begin(), asked.end(), in);
                ASSERT_EQ(times, stale && !brought ? 1 : 0) << x << "," << y;
            }
    }
}

TEST_F(CaptureX, StillScreenTimesOut) {
    startCapture();
    HRESULT hr =
        acquireUntil(sender, [](HRESULT h, const DXGI_OUTDUPL_FRAME_INFO&) { return h == DXGI_ERROR_WAIT_TIMEOUT; });
    ASSERT_EQ(hr, DXGI_ERROR_WAIT_TIMEOUT);
    DXGI_OUTDUPL_FRAME_INFO info{};
    CP<IDXGIResource> resource;
    EXPECT_EQ(sender.duplication->AcquireNextFrame(50, &info, resource.put()), DXGI_ERROR_WAIT_TIMEOUT);
    EXPECT_FALSE(resource);
    EXPECT_EQ(info.LastPresentTime.QuadPart, 0);
    EXPECT_EQ(info.LastMouseUpdateTime.QuadPart, 0);
}

TEST_F(CaptureX, PointerMoveIsAMouseUpdateWithoutAPresent) {
    XClient client(server->display());
    client.movePointer(10, 10);
    startCapture();
    acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return hr == DXGI_ERROR_WAIT_TIMEOUT; });
    client.movePointer(700, 400);
    DXGI_OUTDUPL_FRAME_INFO info{};
    ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
    EXPECT_NE(info.LastMouseUpdateTime.QuadPart, 0);
    EXPECT_EQ(info.LastPresentTime.QuadPart, 0);
    EXPECT_EQ(info.PointerPosition.Position.x, 700);
    EXPECT_EQ(info.PointerPosition.Position.y, 400);
}

// The pointer is asked for along with each desktop image, and the next
// look at it takes that answer when it is recent: the pointer drawn is the
// one of the image's moment (or a newer one, on a slow machine). A move
// right after the image still reaches the next look, with the update that
// reports it.
TEST_F(CaptureX, APointerMovedRightAfterAnImageStillArrives) {
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    client.movePointer(100, 100);
    startCapture();
    CURSORINFO cursor{};
    cursor.cbSize = sizeof(cursor);
    ASSERT_TRUE(GetCursorInfo(&cursor));  // the pointer's connection is open from here on
    acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return hr == DXGI_ERROR_WAIT_TIMEOUT; });

    for (int round = 0; round < 3; ++round) {
        const int x = 300 + round * 200;
        client.fill(0, 0, 50, 50, 0x010101u * static_cast<std::uint32_t>(round + 1));
        client.sync();
        DXGI_OUTDUPL_FRAME_INFO info{};
        ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
        const int was = round == 0 ? 100 : x - 200;
        client.movePointer(x, 400);
        ASSERT_TRUE(GetCursorInfo(&cursor));
        EXPECT_TRUE(cursor.ptScreenPos.x == was || cursor.ptScreenPos.x == x) << cursor.ptScreenPos.x;
        acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO& i) {
            return hr == S_OK && i.LastMouseUpdateTime.QuadPart != 0;
        });
        ASSERT_TRUE(GetCursorInfo(&cursor));
        EXPECT_EQ(cursor.ptScreenPos.x, x) << "round " << round;
        EXPECT_EQ(cursor.ptScreenPos.y, 400) << "round " << round;
    }
}

// A frame painted in two parts a fraction of a millisecond apart arrives
// as one image, not as its first part now and the rest a frame later. The
// margins leave room for a loaded machine that delays the second part.
TEST_F(CaptureX, FramePaintedInTwoPartsArrivesWhole) {
    startCapture();
    acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return hr == DXGI_ERROR_WAIT_TIMEOUT; });
    constexpr int kPainted = 30;
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        XClient client(server->display());
        for (int i = 0; i < kPainted; ++i) {
            std::uint32_t colour = (i & 1) != 0 ? 0xFF0000 : 0x0000FF;
            client.fill(0, 0, 100, 100, colour);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            client.fill(1000, 500, 100, 100, colour);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        painting = false;
    });
    int frames = 0, whole = 0;
    for (;;) {
        bool last = !painting;
        DXGI_OUTDUPL_FRAME_INFO info{};
        HRESULT hr = acquireFrame(sender, 100, info);
        if (hr == S_OK && info.LastPresentTime.QuadPart != 0) {
            ++frames;
            if (rgbAt(sender.desktopTexture.get(), 50, 50) == rgbAt(sender.desktopTexture.get(), 1050, 550)) ++whole;
        } else if (last) {
            break;
        }
    }
    painter.join();
    EXPECT_GE(frames, kPainted / 2);
    EXPECT_LE(frames, kPainted + kPainted / 4);
    EXPECT_GE(whole, frames * 3 / 4) << whole << " whole of " << frames;
}

// The wait for the end of a burst is bounded: a screen whose damage never
// pauses still gives frames, each with the latest drawing.
TEST_F(CaptureX, ScreenThatNeverStopsChangingStillGivesFrames) {
    startCapture();
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        XClient client(server->display());
        for (int i = 0; painting; ++i) client.fill((i * 13) % 1800, (i * 7) % 1000, 100, 50, 0x010101u * (i % 200));
    });
    int frames = 0;
    std::int64_t start = monotonicUs();
    while (monotonicUs() - start < 1'000'000) {
        DXGI_OUTDUPL_FRAME_INFO info{};
        if (acquireFrame(sender, 20, info) == S_OK && info.LastPresentTime.QuadPart != 0) ++frames;
    }
    painting = false;
    painter.join();
    // Some hundred on a quiet machine; a wait without its bound gives a few.
    EXPECT_GE(frames, 20);
}

// A pointer that moves far more often than a display shows new images is
// reported no more often than a 60 Hz display would show it, moves merged.
TEST_F(CaptureX, PointerMovesAreReportedAtMostAtTheRefreshRate) {
    startCapture();
    acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return hr == DXGI_ERROR_WAIT_TIMEOUT; });
    std::atomic<bool> moving{true};
    std::thread mover([&] {
        XClient client(server->display());
        for (int i = 0; moving; ++i) {
            client.movePointer(100 + (i * 7) % 1000, 300 + (i % 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int pointerFrames = 0;
    std::int64_t start = monotonicUs();
    while (monotonicUs() - start < 1'000'000) {
        DXGI_OUTDUPL_FRAME_INFO info{};
        if (acquireFrame(sender, 20, info) == S_OK && info.LastMouseUpdateTime.QuadPart != 0) ++pointerFrames;
    }
    double seconds = static_cast<double>(monotonicUs() - start) / 1e6;
    moving = false;
    mover.join();
    EXPECT_GT(pointerFrames, 0);
    EXPECT_LE(pointerFrames / seconds, 63.0) << pointerFrames << " in " << seconds << " s";
}

TEST_F(CaptureX, ShapeChangeIsAMouseUpdateAndANewCursorHandle) {
    XClient client(server->display());
    client.movePointer(300, 300);
    startCapture();
    acquireUntil(sender, [](HRESULT hr, const DXGI_OUTDUPL_FRAME_INFO&) { return hr == DXGI_ERROR_WAIT_TIMEOUT; });
    CURSORINFO before{};
    before.cbSize = sizeof(before);
    ASSERT_TRUE(GetCursorInfo(&before));
    EXPECT_EQ(before.ptScreenPos.x, 300);
    EXPECT_EQ(before.ptScreenPos.y, 300);

    client.setRootCursor(68);  // the left pointer, hot spot at its tip
    DXGI_OUTDUPL_FRAME_INFO info{};
    ASSERT_EQ(acquireFrame(sender, 2000, info), S_OK);
    EXPECT_NE(info.LastMouseUpdateTime.QuadPart, 0);
    EXPECT_EQ(info.LastPresentTime.QuadPart, 0);

    CURSORINFO after{};
    after.cbSize = sizeof(after);
    ASSERT_TRUE(GetCursorInfo(&after));
    EXPECT_NE(after.hCursor, before.hCursor);
    EXPECT_EQ(after.flags & CURSOR_SHOWING, CURSOR_SHOWING);
    ICONINFO icon{};
    ASSERT_TRUE(GetIconInfo(after.hCursor, &icon));
    XClient::CursorImage image = client.cursor();
    EXPECT_EQ(icon.xHotspot, static_cast<DWORD>(image.hotX));
    EXPECT_EQ(icon.yHotspot, static_cast<DWORD>(image.hotY));
    EXPECT_TRUE(DeleteObject(icon.hbmColor));
    EXPECT_TRUE(DeleteObject(icon.hbmMask));
    EXPECT_EQ(platform::cursor::liveBitmaps(), 0);
}

TEST_F(CaptureX, VanishedServerLosesTheCaptureAndRefusesANewOne) {
    startCapture();
    CURSORINFO cursor{};
    cursor.cbSize = sizeof(cursor);
    ASSERT_TRUE(GetCursorInfo(&cursor));
    server->kill();
    DXGI_OUTDUPL_FRAME_INFO info{};
    CP<IDXGIResource> resource;
    EXPECT_EQ(sender.duplication->AcquireNextFrame(2000, &info, resource.put()), DXGI_ERROR_ACCESS_LOST);
    // Another test's server may take the freed display number at once, so
    // the display named now is one that no server has.
    setenv("DISPLAY", ":32765", 1);
    CP<IDXGIOutputDuplication> again;
    HRESULT hr = sender.dxgiOutput->DuplicateOutput(sender.d3dDevice.get(), again.put());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(again);

    // A display that comes back (here: another server, smaller) is found
    // again by the same output.
    std::unique_ptr<XServer> back = XServer::xvfb(1280, 720);
    ASSERT_TRUE(back);
    back->becomeDisplay();
    DXGI_OUTPUT_DESC desc{};
    EXPECT_EQ(sender.dxgiOutput->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.DesktopCoordinates.right, 1280);
    ASSERT_EQ(sender.dxgiOutput->DuplicateOutput(sender.d3dDevice.get(), again.put()), S_OK);
    DXGI_OUTDUPL_DESC mode{};
    again->GetDesc(&mode);
    EXPECT_EQ(mode.ModeDesc.Width, 1280u);
    // The pointer too, at the first question: it is not asked on the
    // socket of the server that went away.
    EXPECT_TRUE(GetCursorInfo(&cursor));
}

// The vendor of the device the server renders with, read where sysfs
// keeps it for the device number of DRI3's device file.
TEST(GpuVendor, OfADeviceNumberFromSysfs) {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("vym-sysfs-" + std::to_string(getpid()));
    struct Device {
        unsigned major, minor;
        const char* vendorFile;  // null: no such file
        UINT expected;
    };
    const Device devices[] = {
        {226, 128, "0x10de\n", 0x10DE},  // a render node
        {226, 1, "0x8086\n", 0x8086},
        {226, 2, "", 0},
        {226, 3, nullptr, 0},
    };
    for (const Device& d : devices) {
        std::string number = std::to_string(d.major) + ":" + std::to_string(d.minor);
        std::filesystem::path dir = root / "dev/char" / number / "device";
        std::filesystem::create_directories(dir);
        if (d.vendorFile != nullptr) std::ofstream(dir / "vendor") << d.vendorFile;
    }
    for (const Device& d : devices)
        EXPECT_EQ(platform::x::vendorOfDevice(makedev(d.major, d.minor), root.string()), d.expected) << d.minor;
    EXPECT_EQ(platform::x::vendorOfDevice(makedev(226, 9), root.string()), 0u);
    std::filesystem::remove_all(root);
}

}  // namespace

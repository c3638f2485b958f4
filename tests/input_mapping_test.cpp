// A picture position back onto the monitor: every desktop point, sent
// forward the way capture sends it (into the frame by its rotation, turned
// upright by the video processor, scaled into the letterbox), comes back to
// itself; and positions on the bars or past the image stay on the monitor.
#include <gtest/gtest.h>

#include "convert/letterbox.h"
#include "capture/rotation.h"
#include "input/picture_to_desktop.h"

namespace {

using input::CaptureGeometry;

// Where the video processor, turning a frame clockwise by `rotation`, puts
// frame pixel (fx, fy) in the upright image.
POINT turnedUpright(DXGI_MODE_ROTATION rotation, int frameWidth, int frameHeight, LONG fx, LONG fy) {
    switch (rotation) {
        case DXGI_MODE_ROTATION_ROTATE90: return POINT{frameHeight - 1 - fy, fx};
        case DXGI_MODE_ROTATION_ROTATE180: return POINT{frameWidth - 1 - fx, frameHeight - 1 - fy};
        case DXGI_MODE_ROTATION_ROTATE270: return POINT{fy, frameWidth - 1 - fx};
        default: return POINT{fx, fy};
    }
}

TEST(InputMapping, EveryDesktopPointSentForwardComesBack) {
    struct Case {
        const char* name;
        int pictureWidth, pictureHeight, frameWidth, frameHeight;
        DXGI_MODE_ROTATION rotation;
        RECT monitor;
    };
    const Case cases[] = {
        {"the same size", 1920, 1080, 1920, 1080, DXGI_MODE_ROTATION_IDENTITY, {0, 0, 1920, 1080}},
        {"4:3 with bars left and right", 1920, 1080, 1280, 1024, DXGI_MODE_ROTATION_IDENTITY, {0, 0, 1280, 1024}},
        {"a larger monitor scaled down", 1920, 1080, 3840, 2160, DXGI_MODE_ROTATION_IDENTITY, {-3840, 0, 0, 2160}},
        {"a portrait monitor turned 90", 1920, 1080, 1920, 1080, DXGI_MODE_ROTATION_ROTATE90, {1920, 0, 3000, 1920}},
        {"upside down", 1920, 1080, 1920, 1080, DXGI_MODE_ROTATION_ROTATE180, {0, 0, 1920, 1080}},
        {"a portrait monitor turned 270", 2560, 1600, 2560, 1440, DXGI_MODE_ROTATION_ROTATE270, {0, -200, 1440, 2360}},
        {"the virtual monitor right of the desktop",
         2560,
         1600,
         2560,
         1600,
         DXGI_MODE_ROTATION_IDENTITY,
         {1920, 0, 4480, 1600}},
    };
    for (const Case& c : cases) {
        CaptureGeometry g{c.pictureWidth, c.pictureHeight, c.monitor, c.frameWidth, c.frameHeight, c.rotation};
        int width = 0, height = 0;
        uprightSize(c.rotation, c.frameWidth, c.frameHeight, width, height);
        ASSERT_EQ(width, c.monitor.right - c.monitor.left) << c.name;
        const RECT image = letterbox(c.pictureWidth, c.pictureHeight, width, height);
        const double scaleX = double(image.right - image.left) / width;
        const double scaleY = double(image.bottom - image.top) / height;
        for (LONG dy = 0; dy < height; dy += 37)
            for (LONG dx = 0; dx < width; dx += 41)
                for (const POINT d : {POINT{dx, dy}, POINT{width - 1, dy}, POINT{dx, height - 1}}) {
                    const POINT f = framePoint(c.rotation, c.frameWidth, c.frameHeight, d.x, d.y);
                    const POINT u = turnedUpright(c.rotation, c.frameWidth, c.frameHeight, f.x, f.y);
                    ASSERT_TRUE(u.x == d.x && u.y == d.y) << c.name;
                    // The centre of the pixel's image in the picture.
                    const double px = image.left + (u.x + 0.5) * scaleX;
                    const double py = image.top + (u.y + 0.5) * scaleY;
                    const POINT back = input::desktopPoint(g, px, py);
                    ASSERT_EQ(back.x, c.monitor.left + d.x) << c.name << " at " << d.x << "," << d.y;
                    ASSERT_EQ(back.y, c.monitor.top + d.y) << c.name << " at " << d.x << "," << d.y;
                }
    }
}

TEST(InputMapping, FramesThatCouldNotBeTurnedAreMetAsTheyWereShown) {
    // A processor that cannot turn letterboxes the frame as the monitor
    // sends it: the desktop point is found through the frame point.
    for (const DXGI_MODE_ROTATION rotation :
         {DXGI_MODE_ROTATION_ROTATE90, DXGI_MODE_ROTATION_ROTATE180, DXGI_MODE_ROTATION_ROTATE270}) {
        const int frameWidth = 1920, frameHeight = 1080;
        int width = 0, height = 0;
        uprightSize(rotation, frameWidth, frameHeight, width, height);
        CaptureGeometry g{1080, 1920, {500, 0, 500 + width, height}, frameWidth, frameHeight, rotation, false};
        const RECT image = letterbox(g.pictureWidth, g.pictureHeight, frameWidth, frameHeight);
        const double scaleX = double(image.right - image.left) / frameWidth;
        const double scaleY = double(image.bottom - image.top) / frameHeight;
        for (LONG dy = 0; dy < height; dy += 53)
            for (LONG dx = 0; dx < width; dx += 29) {
                const POINT f = framePoint(rotation, frameWidth, frameHeight, dx, dy);
                const POINT back =
                    input::desktopPoint(g, image.left + (f.x + 0.5) * scaleX, image.top + (f.y + 0.5) * scaleY);
                ASSERT_EQ(back.x, 500 + dx) << rotation << " at " << dx << "," << dy;
                ASSERT_EQ(back.y, dy) << rotation << " at " << dx << "," << dy;
            }
    }
}

TEST(InputMapping, PositionsOffTheImageStayOnTheMonitor) {
    // 1280x1024 in 1920x1080: the image is 284..1634 across.
    const CaptureGeometry g{1920, 1080, {100, 50, 1380, 1074}, 1280, 1024, DXGI_MODE_ROTATION_IDENTITY};
    struct Case {
        const char* name;
        double x, y;
        LONG expectX, expectY;
    };
    const Case cases[] = {
        {"the left bar", 10, 540, 100, 562},          {"the right bar", 1900, 540, 1379, 562},
        {"the picture's corner", 0, 0, 100, 50},      {"the far corner", 1919.9, 1079.9, 1379, 1073},
        {"the image's first pixel", 284, 0, 100, 50},
    };
    for (const Case& c : cases) {
        const POINT p = input::desktopPoint(g, c.x, c.y);
        EXPECT_EQ(p.x, c.expectX) << c.name;
        EXPECT_EQ(p.y, c.expectY) << c.name;
    }
    // Nothing known yet: the monitor's corner, never outside it.
    const POINT none =
        input::desktopPoint(CaptureGeometry{0, 0, {5, 6, 10, 10}, 0, 0, DXGI_MODE_ROTATION_IDENTITY}, 50, 50);
    EXPECT_EQ(none.x, 5);
    EXPECT_EQ(none.y, 6);
}

}  // namespace

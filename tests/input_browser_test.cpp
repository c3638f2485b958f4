// The tablet's page in Debian's Chromium, through the real adb, as a
// pointer for the PC: touch, mouse and pen input dispatched to the page
// with the browser's debugging protocol reaches a window of the test's own
// on the X server, where the finger was on the picture. The page is wider
// than the screen, so the picture has black bars that the page takes off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "web_rig.h"
#include "x_button_window.h"

namespace {

using webtest::WebRig;
using xtest::ButtonWindow;
using xtest::words;

// 800x480 CSS pixels at two device pixels each show the 640x480 screen as
// 1280x960 device pixels from 160 across: CSS (x, y) is desktop
// (x - 80, y).
constexpr int kBar = 80;

std::string touchPoints(const std::vector<std::pair<int, int>>& points) {
    std::string s = "[";
    for (std::size_t i = 0; i < points.size(); ++i)
        s += (i ? "," : "") + std::string("{\"x\":") + std::to_string(points[i].first + kBar) +
             ",\"y\":" + std::to_string(points[i].second) + ",\"id\":" + std::to_string(i) + "}";
    return s + "]";
}

struct Page {
    ChromiumPage& browser;
    bool touch(const char* type, const std::vector<std::pair<int, int>>& points) {
        platform::json::Value ignored;
        return browser.call("Input.dispatchTouchEvent",
                            std::string("{\"type\":\"") + type + "\",\"touchPoints\":" + touchPoints(points) + "}",
                            ignored);
    }
    bool mouse(const char* type, int x, int y, const char* pointerType = "mouse", int buttons = 0,
               const char* button = "none") {
        platform::json::Value ignored;
        char params[256];
        std::snprintf(params, sizeof params,
                      "{\"type\":\"%s\",\"x\":%d,\"y\":%d,\"button\":\"%s\",\"buttons\":%d,\"clickCount\":1,"
                      "\"pointerType\":\"%s\",\"force\":0.5}",
                      type, x + kBar, y, button, buttons, pointerType);
        return browser.call("Input.dispatchMouseEvent", params, ignored);
    }
};

TEST(InputBrowser, TouchMouseAndPenOnThePageReachAWindowOnThePC) {
    WebRig rig;
    const std::string missing = rig.start(640, 480, {"--input"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    XClient client(rig.x->display());
    ASSERT_TRUE(client.connected());
    ButtonWindow window(client.connection(), client.root(), 100, 100, 400, 300);
    ASSERT_TRUE(rig.launcher->waitFor("sender: ready: waiting for the tablet", 30)) << rig.log();
    ASSERT_TRUE(rig.browser->start(800, 480, 2));
    ASSERT_TRUE(rig.browser->navigate(rig.url()));
    ASSERT_TRUE(rig.browser->waitUntil("window.vym && vym.pictures > 0", 15000)) << rig.log();
    ASSERT_TRUE(rig.launcher->waitFor("sender: input from the tablet is on", 5)) << rig.log();
    platform::json::Value ignored;
    ASSERT_TRUE(
        rig.browser->call("Emulation.setTouchEmulationEnabled", "{\"enabled\":true,\"maxTouchPoints\":5}", ignored));
    Page page{*rig.browser};

    // A tap.
    ASSERT_TRUE(page.touch("touchStart", {{250, 200}}));
    ASSERT_TRUE(page.touch("touchEnd", {}));
    EXPECT_EQ(words(window.hear(2)), "press 1 at 150,100; release 1 at 150,100") << rig.log();

    // A drag, and the pointer stays where the finger lifted.
    ASSERT_TRUE(page.touch("touchStart", {{150, 150}}));
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(page.touch("touchMove", {{150 + step * 20, 150 + step * 10}}));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(page.touch("touchEnd", {}));
    EXPECT_EQ(words(window.hear(2)), "press 1 at 50,50; release 1 at 250,150") << rig.log();
    xcb_query_pointer_reply_t* where =
        xcb_query_pointer_reply(client.connection(), xcb_query_pointer(client.connection(), client.root()), nullptr);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->root_x, 350);
    EXPECT_EQ(where->root_y, 250);
    std::free(where);

    // A long press.
    ASSERT_TRUE(page.touch("touchStart", {{300, 300}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(page.touch("touchEnd", {}));
    EXPECT_EQ(words(window.hear(2)), "press 3 at 200,200; release 3 at 200,200") << rig.log();

    // Two fingers moved up by 100 pixels: two notches down, none up.
    ASSERT_TRUE(page.touch("touchStart", {{200, 300}, {300, 300}}));
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(page.touch("touchMove", {{200, 300 - step * 10}, {300, 300 - step * 10}}));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(page.touch("touchEnd", {}));
    EXPECT_EQ(words(window.hear(4)),
              "press 5 at 100,200; release 5 at 100,200; press 5 at 100,200; release 5 at 100,200")
        << rig.log();

    // A mouse click and a pen's touch.
    ASSERT_TRUE(page.mouse("mouseMoved", 120, 130));
    ASSERT_TRUE(page.mouse("mousePressed", 120, 130, "mouse", 1, "left"));
    ASSERT_TRUE(page.mouse("mouseReleased", 120, 130, "mouse", 0, "left"));
    EXPECT_EQ(words(window.hear(2)), "press 1 at 20,30; release 1 at 20,30") << rig.log();
    ASSERT_TRUE(page.mouse("mouseMoved", 400, 350, "pen"));
    ASSERT_TRUE(page.mouse("mousePressed", 400, 350, "pen", 1, "left"));
    ASSERT_TRUE(page.mouse("mouseReleased", 400, 350, "pen", 0, "left"));
    EXPECT_EQ(words(window.hear(2)), "press 1 at 300,250; release 1 at 300,250") << rig.log();
    EXPECT_TRUE(rig.launcher->waitFor("sender: the tablet's pen moves the pointer as a mouse does", 2)) << rig.log();
}

}  // namespace

// The tablet's own monitor on GNOME's compositor, headless with PipeWire
// on a private bus: a virtual monitor of mutter's screen cast, which mutter
// adds at the size the sender's stream asks for and removes when the sender
// ends, however it ends. Each test keeps to a few dozen frames of a small
// monitor: a software compositor is costly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "e2e_pipeline.h"
#include "gnome_headless.h"

namespace {

using e2e::Pipeline;

constexpr int kStartMs = 60000;  // sanitizer builds start slowly
const std::string kReady = "ready: waiting for the tablet on 127.0.0.1:";

// Waits until mutter's monitors are `expected`; the last list seen.
std::vector<std::string> awaitMonitors(GnomeHeadless& gnome, const std::vector<std::string>& expected) {
    std::vector<std::string> now;
    for (int i = 0; i < 100; ++i) {
        now = gnome.monitors();
        if (now == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return now;
}

// The tests' own Wayland window of one colour.
std::string windowPath() { return std::string(VYM_BINARY_DIR) + "/tests/wl_window/wl_window"; }

// Waits until the window says it is on screen as `how` ("640x400
// fullscreen").
bool windowShown(const std::string& out, const std::string& how) {
    for (int i = 0; i < 200; ++i) {
        if (e2e::readFile(out).find("shown " + how + "\n") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The tablet's monitor in mutter's list: "CONNECTOR 640x400+X+Y" beside
// the desktop's own; false when there is none of that size.
bool tabletMonitor(const std::vector<std::string>& monitors, int& x, int& y) {
    for (const std::string& m : monitors) {
        std::size_t at = m.find(" 640x400+");
        if (at != std::string::npos && std::sscanf(m.c_str() + at, " 640x400+%d+%d", &x, &y) == 2) return true;
    }
    return false;
}

TEST(VirtualMonitorGnome, AppearsAtTheAskedSizeRightOfTheDesktopWithThePointerAndIsGoneAfterTheEnd) {
    auto gnome = GnomeHeadless::start();
    if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
    const std::vector<std::string> before = gnome->monitors();
    ASSERT_EQ(before.size(), 1u);

    Pipeline p(gnome->environment(), "PORTAL-1");
    p.startSender({"--virtual", "640x400"});
    ASSERT_TRUE(p.waitForSenderLine(kReady, kStartMs, true)) << p.logs();
    EXPECT_TRUE(p.waitForSenderLine("--device PORTAL-1 is ignored: the virtual monitor is captured", 0)) << p.logs();
    EXPECT_TRUE(p.waitForSenderLine("capturing VIRTUAL-TABLET on adapter mutter screen cast", 0, true)) << p.logs();
    EXPECT_TRUE(p.waitForSenderLine("picture size 640x400", 0)) << p.logs();
    // No sharing dialog was asked for: the sender got here by itself.
    std::vector<std::string> now = gnome->monitors();
    ASSERT_EQ(now.size(), 2u) << p.logs();
    EXPECT_EQ(now[0], before[0]);
    int x = 0, y = 0;
    ASSERT_TRUE(tabletMonitor(now, x, y)) << now[1];
    EXPECT_EQ(x, 1920) << now[1];
    EXPECT_EQ(y, 0) << now[1];

    // The pointer on the tablet's monitor is in its pictures, with its tip
    // where it stands.
    p.startReceiver({"--seconds", "2"});
    ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();
    ASSERT_TRUE(gnome->movePointer(x + 300, y + 200));
    ASSERT_EQ(p.receiver().waitMs(20000), 0) << p.logs();
    EXPECT_EQ(p.summary("decode_errors"), 0) << p.logs();
    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 400);
    const std::uint32_t desktop = picture.at(250, 150);
    int left = 1000, top = 1000;
    for (int py = 170; py < 250; ++py)
        for (int px = 270; px < 350; ++px)
            if (e2e::colourDistance(picture.at(px, py), desktop) >= 60) {
                left = std::min(left, px);
                top = std::min(top, py);
            }
    EXPECT_NEAR(left, 300, 3) << p.logs();
    EXPECT_NEAR(top, 200, 3) << p.logs();

    EXPECT_EQ(p.sender().waitMs(10000), 0) << p.logs();
    EXPECT_EQ(awaitMonitors(*gnome, before), before);
}

TEST(VirtualMonitorGnome, FullscreenWindowOnItComesBackAndAKilledSenderLeavesNoMonitor) {
    auto gnome = GnomeHeadless::start();
    if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
    const std::vector<std::string> before = gnome->monitors();

    Pipeline p(gnome->environment(), "PORTAL-1");
    p.startSender({"--virtual", "640x400"});
    ASSERT_TRUE(p.waitForSenderLine(kReady, kStartMs, true)) << p.logs();
    char pattern[] = "/tmp/vym-window-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    e2e::Child window({windowPath(), "640", "400", "00FF00", "fullscreen"}, "", dir + "/out", dir + "/err",
                      gnome->environment());
    ASSERT_TRUE(windowShown(dir + "/out", "640x400 fullscreen")) << e2e::readFile(dir + "/err");

    p.startReceiver({"--seconds", "30"});
    ASSERT_TRUE(p.waitForPictures(1, kStartMs)) << p.logs();
    // mutter moves the window onto the monitor after it has said it is
    // fullscreen: the stream is let settle (half a second without a new
    // picture) before the sender is killed.
    for (std::size_t seen = 0, i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t now = p.pictureTimes().size();
        if (now == seen) break;
        seen = now;
    }
    // Killed mid-stream: its bus connection closes, and mutter takes the
    // monitor away; the tablet sees the stream end.
    p.sender().signal(SIGKILL);
    EXPECT_EQ(p.sender().waitMs(10000), -2);
    EXPECT_EQ(awaitMonitors(*gnome, before), before);
    p.receiver().waitMs(10000);
    e2e::Picture picture;
    ASSERT_TRUE(picture.load(p.pngPath())) << p.logs();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 400);
    for (auto [wx, wy] : {std::pair{3, 3}, {636, 3}, {3, 396}, {636, 396}, {320, 200}})
        EXPECT_LE(e2e::colourDistance(picture.at(wx, wy), 0x00FF00), 10) << wx << "," << wy;
    window.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

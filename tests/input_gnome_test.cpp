// The tablet's pointer on GNOME: the sender's virtual monitor on mutter
// headless, reached as the tablet's browser reaches it (the real adb, the
// device stand-in's localhost, the page's WebSocket), takes the page's
// pointer messages through mutter's remote desktop; a full-screen client of
// the test's own on that monitor hears a tap and a long press where the
// finger was, and a two-finger move's scrolling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_pipeline.h"
#include "gnome_headless.h"
#include "input/tablet_pointer.h"
#include "web/ws_frame.h"
#include "web_rig.h"
#include "ws_client.h"

namespace {

using input::PointerAction;
using input::PointerKind;

std::string touch(PointerAction action, std::uint32_t id, int x, int y) {
    input::PointerMessage m;
    m.action = action;
    m.kind = PointerKind::Touch;
    m.id = id;
    m.x = static_cast<std::uint32_t>(x * input::kPositionUnits);
    m.y = static_cast<std::uint32_t>(y * input::kPositionUnits);
    unsigned char out[input::kPointerMessageSize];
    input::writePointerMessage(m, out);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// Reads the stream's pictures (so that the sender is never held up by a
// full socket) until `text` is in the file, for up to `rounds` times 50 ms.
bool appears(wstest::Client& page, const std::string& path, const std::string& text, int rounds = 200) {
    for (int i = 0; i < rounds; ++i) {
        if (e2e::readFile(path).find(text) != std::string::npos) return true;
        wstest::Frame frame;
        while (page.next(frame, 0)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(InputGnome, ATapAndALongPressReachAClientOnTheVirtualMonitorWhereTheFingerWas) {
    if (!launchtest::adbInstalled()) GTEST_SKIP() << "Debian's adb is not installed";
    auto gnome = GnomeHeadless::start();
    if (!gnome) GTEST_SKIP() << GnomeHeadless::missing();
    // The launcher and its sender take this process's environment: GNOME's.
    for (const std::string& e : gnome->environment()) {
        const std::size_t at = e.find('=');
        setenv(e.substr(0, at).c_str(), e.substr(at + 1).c_str(), 1);
    }
    unsetenv("DISPLAY");
    unsetenv("SWAYSOCK");

    launchtest::AdbServer adb;
    ASSERT_TRUE(adb.running());
    AdbDeviceStandIn device;
    ASSERT_TRUE(device.start());
    const int port = linktest::freePort();
    launchtest::LoggedProcess launcher({launchtest::launcherProgram(), "--port", std::to_string(port), "--sender",
                                        launchtest::binary("vym-sender"), "--web", "--", "--virtual", "640x400",
                                        "--input"});
    ASSERT_TRUE(adb.connect(device.serial()));
    const int localPort = device.forwardLocalPort("tcp:" + std::to_string(port));
    ASSERT_NE(localPort, 0);
    ASSERT_TRUE(launcher.waitFor("sender: ready: waiting for the tablet", 60)) << launcher.log();

    wstest::Client page;
    std::string head;
    ASSERT_TRUE(page.open(localPort, "/stream", &head)) << head << launcher.log();
    ASSERT_TRUE(launcher.waitFor("sender: input from the tablet is on", 20)) << launcher.log();

    char pattern[] = "/tmp/vym-input-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string out = dir + "/out";
    e2e::Child window(
        {std::string(VYM_BINARY_DIR) + "/tests/wl_window/wl_window", "640", "400", "00FF00", "fullscreen"}, "", out,
        dir + "/err", gnome->environment());
    ASSERT_TRUE(appears(page, out, "shown 640x400 fullscreen\n")) << e2e::readFile(dir + "/err");
    // mutter moves the window onto the monitor after it has said it is
    // fullscreen: it is let settle there before the finger comes.
    appears(page, out, "(never)", 30);
    auto send = [&](const std::string& m) { return page.sendBytes(wstest::clientFrame(ws::kBinary, m)); };

    // The picture is the monitor's size: its pixels are the monitor's.
    ASSERT_TRUE(send(touch(PointerAction::Down, 1, 100, 50)));
    ASSERT_TRUE(send(touch(PointerAction::Up, 1, 100, 50)));
    EXPECT_TRUE(appears(page, out, "button 272 pressed at 100,50\nbutton 272 released at 100,50\n"))
        << e2e::readFile(out) << launcher.log();

    ASSERT_TRUE(send(touch(PointerAction::Down, 2, 300, 240)));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(send(touch(PointerAction::Up, 2, 300, 240)));
    EXPECT_TRUE(appears(page, out, "button 273 pressed at 300,240\nbutton 273 released at 300,240\n"))
        << e2e::readFile(out) << launcher.log();

    // Two fingers up by 20 pixels: scrolled down by as much, in two steps.
    ASSERT_TRUE(send(touch(PointerAction::Down, 3, 100, 150)));
    ASSERT_TRUE(send(touch(PointerAction::Down, 4, 200, 150)));
    ASSERT_TRUE(send(touch(PointerAction::Move, 3, 100, 130)));
    ASSERT_TRUE(send(touch(PointerAction::Move, 4, 200, 130)));
    ASSERT_TRUE(send(touch(PointerAction::Up, 3, 100, 130)));
    ASSERT_TRUE(send(touch(PointerAction::Up, 4, 200, 130)));
    EXPECT_TRUE(appears(page, out, "axis 0 10\naxis 0 10\n")) << e2e::readFile(out) << launcher.log();

    window.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

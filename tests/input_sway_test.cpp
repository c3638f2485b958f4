// The tablet's pointer on sway: a full-screen client of the test's own
// hears the buttons and the scrolling of a tap, a long press and a
// two-finger move, where the finger was on a picture of half the output's
// size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_pipeline.h"
#include "input/tablet_pointer.h"
#include "platform/pointer_injection.h"
#include "wayland_compositor.h"

namespace {

using input::PointerAction;
using input::PointerKind;

std::vector<unsigned char> touch(PointerAction action, std::uint32_t id, double x, double y) {
    input::PointerMessage m;
    m.action = action;
    m.kind = PointerKind::Touch;
    m.id = id;
    m.x = static_cast<std::uint32_t>(x * input::kPositionUnits);
    m.y = static_cast<std::uint32_t>(y * input::kPositionUnits);
    unsigned char out[input::kPointerMessageSize];
    input::writePointerMessage(m, out);
    return std::vector<unsigned char>(out, out + sizeof out);
}

// Waits up to five seconds for `text` in the file.
bool appears(const std::string& path, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
        if (e2e::readFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(InputSway, TheTabletsGesturesReachAClientWhereTheFingerWas) {
    auto sway = Sway::start(640, 480);
    if (!sway) GTEST_SKIP() << Sway::missing();
    sway->becomeDisplay();
    char pattern[] = "/tmp/vym-input-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string out = dir + "/out";
    e2e::Child window(
        {std::string(VYM_BINARY_DIR) + "/tests/wl_window/wl_window", "640", "480", "00FF00", "fullscreen"}, "", out,
        dir + "/err", sway->environment());
    ASSERT_TRUE(appears(out, "shown 640x480 fullscreen\n")) << e2e::readFile(dir + "/err");

    std::string reason;
    std::unique_ptr<PointerInjector> injector = openPointerInjector(reason);
    ASSERT_TRUE(injector) << reason;
    // The seat has a pointer once the virtual one is there; the client
    // hears buttons from then on.
    ASSERT_TRUE(appears(out, "pointer\n")) << e2e::readFile(out);
    input::TabletPointer tablet(*injector);
    tablet.setGeometry(input::CaptureGeometry{320, 240, {0, 0, 640, 480}, 640, 480, DXGI_MODE_ROTATION_IDENTITY});
    auto send = [&](const std::vector<unsigned char>& m, std::int64_t at) { tablet.take(m.data(), m.size(), at); };

    send(touch(PointerAction::Down, 1, 100, 50), 0);
    send(touch(PointerAction::Up, 1, 100, 50), 60);
    EXPECT_TRUE(appears(out, "button 272 pressed at 200,100\nbutton 272 released at 200,100\n")) << e2e::readFile(out);

    send(touch(PointerAction::Down, 2, 150, 120), 1000);
    tablet.tick(1500);
    send(touch(PointerAction::Up, 2, 150, 120), 1600);
    EXPECT_TRUE(appears(out, "button 273 pressed at 300,240\nbutton 273 released at 300,240\n")) << e2e::readFile(out);

    // Two fingers up by 20 picture pixels: 40 of the output's, scrolled down.
    send(touch(PointerAction::Down, 3, 100, 150), 2000);
    send(touch(PointerAction::Down, 4, 200, 150), 2010);
    send(touch(PointerAction::Move, 3, 100, 130), 2020);
    send(touch(PointerAction::Move, 4, 200, 130), 2021);
    send(touch(PointerAction::Up, 3, 100, 130), 2030);
    send(touch(PointerAction::Up, 4, 200, 130), 2031);
    EXPECT_TRUE(appears(out, "axis 0 20\naxis 0 20\n")) << e2e::readFile(out);
    window.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

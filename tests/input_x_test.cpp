// The tablet's pointer on a real X server: a window of the test's own
// receives what a tap, a drag, a long press and a two-finger move give,
// where the finger was on a picture of half the monitor's size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "input/tablet_pointer.h"
#include "platform/pointer_injection.h"
#include "x_button_window.h"
#include "x_server_fixture.h"

namespace {

using input::PointerAction;
using input::PointerKind;
using input::PointerMessage;
using InputX = OnXvfb<1920, 1080>;
using xtest::ButtonWindow;
using xtest::words;

std::vector<unsigned char> message(PointerAction action, std::uint32_t id, double x, double y) {
    PointerMessage m;
    m.action = action;
    m.kind = PointerKind::Touch;
    m.id = id;
    m.x = static_cast<std::uint32_t>(x * input::kPositionUnits);
    m.y = static_cast<std::uint32_t>(y * input::kPositionUnits);
    unsigned char out[input::kPointerMessageSize];
    input::writePointerMessage(m, out);
    return std::vector<unsigned char>(out, out + sizeof out);
}

TEST_F(InputX, TheTabletsGesturesReachAWindowWhereTheFingerWas) {
    if (!server) return;
    server->becomeDisplay();
    XClient client(server->display());
    ASSERT_TRUE(client.connected());
    ButtonWindow window(client.connection(), client.root(), 100, 100, 600, 400);
    std::string reason;
    std::unique_ptr<PointerInjector> injector = openPointerInjector(reason);
    ASSERT_TRUE(injector) << reason;
    input::TabletPointer tablet(*injector);
    // The 1920x1080 monitor in a 960x540 picture: a picture pixel is two.
    tablet.setGeometry(input::CaptureGeometry{960, 540, {0, 0, 1920, 1080}, 1920, 1080, DXGI_MODE_ROTATION_IDENTITY});
    auto send = [&](const std::vector<unsigned char>& m, std::int64_t at) { tablet.take(m.data(), m.size(), at); };

    // A tap at (150, 125) in the picture is a click at (300, 250) on the
    // desktop: (200, 150) in the window.
    send(message(PointerAction::Down, 1, 150, 125), 0);
    send(message(PointerAction::Up, 1, 150, 125), 60);
    EXPECT_EQ(words(window.hear(2)), "press 1 at 200,150; release 1 at 200,150");

    // A drag ends where the finger lifted, and the pointer stays there.
    send(message(PointerAction::Down, 2, 100, 100), 1000);
    send(message(PointerAction::Move, 2, 140, 110), 1020);
    send(message(PointerAction::Move, 2, 200, 150), 1040);
    send(message(PointerAction::Up, 2, 200, 150), 1060);
    EXPECT_EQ(words(window.hear(2)), "press 1 at 100,100; release 1 at 300,200");
    xcb_query_pointer_reply_t* where =
        xcb_query_pointer_reply(client.connection(), xcb_query_pointer(client.connection(), client.root()), nullptr);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->root_x, 400);
    EXPECT_EQ(where->root_y, 300);
    std::free(where);

    // A finger held still for half a second is a right click.
    send(message(PointerAction::Down, 3, 250, 200), 2000);
    tablet.tick(2499);
    tablet.tick(2500);
    send(message(PointerAction::Up, 3, 250, 200), 2600);
    EXPECT_EQ(words(window.hear(2)), "press 3 at 400,300; release 3 at 400,300");

    // Two fingers moved up by 60 picture pixels move their middle 60
    // desktop pixels: one notch down (button 5), the rest kept.
    send(message(PointerAction::Down, 4, 150, 200), 3000);
    send(message(PointerAction::Down, 5, 250, 200), 3010);
    send(message(PointerAction::Move, 4, 150, 170), 3020);
    send(message(PointerAction::Move, 5, 250, 170), 3021);
    send(message(PointerAction::Up, 4, 150, 170), 3040);
    send(message(PointerAction::Up, 5, 250, 170), 3041);
    EXPECT_EQ(words(window.hear(2)), "press 5 at 200,300; release 5 at 200,300");
}

}  // namespace

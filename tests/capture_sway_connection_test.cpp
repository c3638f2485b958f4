// The Wayland connection of the screen-copy capture, in this process,
// against a real sway that the test ends: how the capture learns that its
// compositor is gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/wayland/wl_connection.h"
#include "wayland_compositor.h"

namespace {

// WAYLAND_DISPLAY names the given compositor while the scope lasts.
class DisplayFor {
public:
    explicit DisplayFor(const Sway& sway) {
        const char* before = std::getenv("WAYLAND_DISPLAY");
        had_ = before != nullptr;
        if (had_) before_ = before;
        sway.becomeDisplay();
    }
    ~DisplayFor() {
        if (had_)
            setenv("WAYLAND_DISPLAY", before_.c_str(), 1);
        else
            unsetenv("WAYLAND_DISPLAY");
    }
    DisplayFor(const DisplayFor&) = delete;
    DisplayFor& operator=(const DisplayFor&) = delete;

private:
    bool had_ = false;
    std::string before_;
};

// A request still unsent when the compositor ends makes the next flush fail
// with EPIPE, before anything has been read of the closed stream; the
// connection must still come out broken, and stay so when a compositor is
// back on the same socket.
TEST(SwayConnection, ACompositorThatEndsWithARequestUnsentIsABrokenConnection) {
    auto sway = Sway::start(320, 240);
    if (!sway) GTEST_SKIP() << Sway::missing();
    DisplayFor display(*sway);
    std::shared_ptr<platform::wl::Connection> connection = platform::wl::Connection::open();
    ASSERT_NE(connection, nullptr);
    ASSERT_FALSE(connection->broken());

    wl_callback* unsent = wl_display_sync(connection->display());
    ASSERT_TRUE(sway->restart());

    // Each wait ends at once on the closed stream; a few tries allow for a
    // read that brings the compositor's last words before the end.
    bool waited = true;
    for (int i = 0; i < 20 && waited; ++i) waited = connection->dispatchFor(1000);
    EXPECT_FALSE(waited);
    EXPECT_TRUE(connection->broken());
    EXPECT_FALSE(connection->dispatchFor(0));
    wl_callback_destroy(unsent);
}

}  // namespace

#include "platform/linux/x11/x_pointer_injector.h"

#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/linux/x11/x_connection.h"

namespace platform::x {

namespace {

class XPointerInjector final : public PointerInjector {
public:
    explicit XPointerInjector(std::shared_ptr<Connection> connection) : x_(std::move(connection)) {}

    void moveTo(LONG x, LONG y) override {
        xcb_test_fake_input(x_->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x_->root(), static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
    }

    void button(InjectedButton which, bool down) override {
        const std::uint8_t number = which == InjectedButton::Left ? 1 : which == InjectedButton::Middle ? 2 : 3;
        fake(number, down);
    }

    void wheel(double right, double down) override {
        // Buttons 4 and 5 scroll up and down, 6 and 7 left and right.
        notches(restX_, right, 7, 6);
        notches(restY_, down, 5, 4);
    }

    bool flush() override { return xcb_flush(x_->get()) > 0 && !x_->broken(); }

private:
    void fake(std::uint8_t number, bool down) {
        xcb_test_fake_input(x_->get(), down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, number, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
    }

    void notches(double& rest, double by, std::uint8_t forward, std::uint8_t back) {
        rest += by;
        const double whole = std::trunc(rest / kPixelsPerNotch);
        rest -= whole * kPixelsPerNotch;
        const std::uint8_t number = whole > 0 ? forward : back;
        for (int i = 0; i < static_cast<int>(std::fabs(whole)); ++i) {
            fake(number, true);
            fake(number, false);
        }
    }

    std::shared_ptr<Connection> x_;
    double restX_ = 0;
    double restY_ = 0;
};

}  // namespace

std::unique_ptr<PointerInjector> openXPointerInjector(std::string& reason) {
    std::shared_ptr<Connection> connection = Connection::open();
    if (!connection) {
        reason = "the X display cannot be reached";
        return nullptr;
    }
    auto* version = connection->await<xcb_test_get_version_reply_t>(xcb_test_get_version(connection->get(), 2, 2));
    if (version == nullptr) {
        reason = "the X server has no XTEST extension";
        return nullptr;
    }
    std::free(version);
    return std::make_unique<XPointerInjector>(std::move(connection));
}

}  // namespace platform::x

// The tablet's pointer through SendInput: a place on the virtual desktop is
// where the pointer is afterwards, corners included, and buttons and the
// wheel are taken.
#include <gtest/gtest.h>

#include "platform/pointer_injection.h"

namespace {

TEST(InputWindows, SendInputPutsThePointerWhereItIsTold) {
    SendInputInjector injector;
    const LONG left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const LONG width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    ASSERT_GT(width, 1);
    ASSERT_GT(height, 1);
    const POINT places[] = {{left + 100, top + 200},
                            {left, top},
                            {left + width - 1, top + height - 1},
                            {left + width / 2, top + height / 2},
                            {left + 7, top + height - 3}};
    for (const POINT& p : places) {
        injector.moveTo(p.x, p.y);
        ASSERT_TRUE(injector.flush());
        POINT at{};
        ASSERT_TRUE(GetCursorPos(&at));
        EXPECT_NEAR(at.x, p.x, 1) << p.x << "," << p.y;
        EXPECT_NEAR(at.y, p.y, 1) << p.x << "," << p.y;
    }
    injector.button(InjectedButton::Right, true);
    injector.button(InjectedButton::Right, false);
    injector.wheel(0, 100);
    injector.wheel(3, -1);
    EXPECT_TRUE(injector.flush());
}

}  // namespace

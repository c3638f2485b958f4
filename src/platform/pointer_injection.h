// The desktop's pointer, driven by the program: what the tablet's fingers
// and pen do, given to the desktop through its own way of taking input
// from a program (X's XTEST extension here; each desktop's own elsewhere).
// Only motion, buttons and the wheel can be sent: no keys, nothing else.
#pragma once

#include <memory>
#include <string>

#include "platform/win32.h"

enum class InjectedButton { Left, Right, Middle };

class PointerInjector {
public:
    virtual ~PointerInjector() = default;
    // Puts the pointer on (x, y), in the desktop's coordinates (those of
    // DXGI_OUTPUT_DESC.DesktopCoordinates).
    virtual void moveTo(LONG x, LONG y) = 0;
    virtual void button(InjectedButton which, bool down) = 0;
    // Scrolls by that far in desktop pixels, positive right and down; a
    // desktop that scrolls by whole notches gets a notch per
    // kPixelsPerNotch and keeps the rest for the next call.
    virtual void wheel(double right, double down) = 0;
    // Sends what was given; false when the desktop has gone away.
    virtual bool flush() = 0;
};

inline constexpr double kPixelsPerNotch = 40.0;

#ifdef _WIN32
// Windows takes a program's pointer through SendInput: absolute positions
// normalised to 0..65535 over the whole virtual desktop, and the wheel in
// 120ths of a notch, which lets it scroll smoothly where the window takes
// less than a notch.
class SendInputInjector final : public PointerInjector {
public:
    void moveTo(LONG x, LONG y) override {
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        if (width <= 1 || height <= 1) return;
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dx = static_cast<LONG>((static_cast<long long>(x - left) * 65535) / (width - 1));
        in.mi.dy = static_cast<LONG>((static_cast<long long>(y - top) * 65535) / (height - 1));
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
        send(in);
    }
    void button(InjectedButton which, bool down) override {
        INPUT in{};
        in.type = INPUT_MOUSE;
        switch (which) {
            case InjectedButton::Left: in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
            case InjectedButton::Right: in.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
            case InjectedButton::Middle: in.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
        }
        send(in);
    }
    void wheel(double right, double down) override {
        // A positive wheel turn scrolls up (content comes down), a positive
        // tilt scrolls right.
        turn(restX_, right * WHEEL_DELTA / kPixelsPerNotch, MOUSEEVENTF_HWHEEL);
        turn(restY_, -down * WHEEL_DELTA / kPixelsPerNotch, MOUSEEVENTF_WHEEL);
    }
    bool flush() override { return ok_; }

private:
    void send(INPUT& in) {
        if (SendInput(1, &in, sizeof(INPUT)) != 1) ok_ = false;
    }
    void turn(double& rest, double by, DWORD flag) {
        rest += by;
        const int whole = static_cast<int>(rest);
        if (whole == 0) return;
        rest -= whole;
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.mouseData = static_cast<DWORD>(whole);
        in.mi.dwFlags = flag;
        send(in);
    }
    double restX_ = 0;
    double restY_ = 0;
    bool ok_ = true;
};

inline std::unique_ptr<PointerInjector> openPointerInjector(std::string&) {
    return std::make_unique<SendInputInjector>();
}
#else
// The injector of the desktop being captured, or null with why.
std::unique_ptr<PointerInjector> openPointerInjector(std::string& reason);
#endif

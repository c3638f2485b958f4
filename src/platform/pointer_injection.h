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

// The injector of the desktop being captured, or null with why.
std::unique_ptr<PointerInjector> openPointerInjector(std::string& reason);

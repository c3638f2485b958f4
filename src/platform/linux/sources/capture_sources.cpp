// The choice of the capture source, made once at the first call that needs
// it. A Wayland desktop hides the screen from X clients (XWayland's root
// window is empty), so a compositor named by WAYLAND_DISPLAY that answers
// comes first: a wlroots one is copied through its screen-copy protocol,
// any other shares its screen through the desktop portal. Without one, the
// X server named by DISPLAY.
#include <cstdlib>

#include "platform/linux/d3d/capture_source.h"
#include "platform/linux/portal/portal_capture_source.h"
#include "platform/linux/wayland/wl_capture_source.h"
#include "platform/linux/x11/x_capture_source.h"

namespace platform::dxgi {

namespace {

CaptureSource& chooseSource() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
        switch (wl::probeCompositor()) {
            // One that does not answer is not passed over for the X server
            // (whose screen it hides): the screen-copy source says it does
            // not answer, and the start fails.
            case wl::Compositor::silent:
            case wl::Compositor::screencopy: {
                static wl::ScreencopySource screencopy;
                return screencopy;
            }
            case wl::Compositor::other: {
                static portal::PortalSource portal;
                return portal;
            }
            case wl::Compositor::none: break;
        }
    }
    static x::XCaptureSource xServer;
    return xServer;
}

}  // namespace

CaptureSource& captureSource() {
    static CaptureSource& chosen = chooseSource();
    return chosen;
}

}  // namespace platform::dxgi

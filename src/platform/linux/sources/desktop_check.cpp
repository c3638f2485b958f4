// The window systems are looked for as the capture source's chooser looks
// (capture_sources.cpp): a compositor named by WAYLAND_DISPLAY first, then
// the X server named by DISPLAY.
#include <cstdlib>

#include "platform/desktop.h"
#include "platform/dxgi_backend.h"
#include "platform/linux/wayland/wl_capture_source.h"
#include "platform/linux/x11/x_connection.h"

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

bool desktopReachable(std::string& problem) {
    // A test's simulated adapters need no window system.
    if (platform::dxgi::factoryBackend() != nullptr) return true;
    const std::string wayland = variable("WAYLAND_DISPLAY");
    const std::string x = variable("DISPLAY");
    if (wayland.empty() && x.empty()) {
        problem = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    if (!wayland.empty() && platform::wl::probeCompositor() != platform::wl::Compositor::none) return true;
    if (!x.empty()) {
        bool silent = false;
        if (platform::x::Connection::open(&silent) != nullptr || silent) return true;
        problem = "cannot open the X display " + x;
        if (!wayland.empty()) problem += " (nor reach the Wayland compositor " + wayland + ")";
        return false;
    }
    problem = "cannot reach the Wayland compositor " + wayland;
    return false;
}

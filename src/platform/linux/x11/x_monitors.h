// The active RandR monitors of the X screen, in the server's order: what
// the DXGI outputs stand for.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/x11/x_connection.h"
#include "platform/win32.h"

namespace platform::x {

struct Monitor {
    std::wstring name;
    RECT rect{};  // on the root window, clipped to it; right and bottom exclusive
};

// Empty when the server cannot be asked. A server without RandR monitors
// has one monitor, the whole root window, named "screen" as Xvfb names it.
// Each monitor is clipped to the screen: one that lies wholly outside it
// is listed with an empty rectangle.
std::vector<Monitor> activeMonitors(Connection& connection);

// The monitor called `name`, or false when there is none by that name now.
bool findMonitor(Connection& connection, const std::wstring& name, Monitor& out);

}  // namespace platform::x

#include "platform/linux/x11/x_monitors.h"

#include <xcb/randr.h>

#include <cstdlib>

#include "platform/linux/d3d/wide_name.h"

namespace platform::x {

namespace {

std::vector<Monitor> wholeScreen(Connection& connection) {
    auto* geometry = connection.await<xcb_get_geometry_reply_t>(xcb_get_geometry(connection.get(), connection.root()));
    if (geometry == nullptr) return {};
    Monitor screen{L"screen", {0, 0, geometry->width, geometry->height}};
    std::free(geometry);
    return {screen};
}

RECT clipped(const RECT& r, int screenWidth, int screenHeight) {
    auto within = [](LONG v, LONG high) { return v < 0 ? 0 : v > high ? high : v; };
    RECT out{within(r.left, screenWidth), within(r.top, screenHeight), within(r.right, screenWidth),
             within(r.bottom, screenHeight)};
    // Nothing left: an empty rectangle where the monitor meets the screen's
    // edge, so that it is still listed under its name.
    if (out.right <= out.left || out.bottom <= out.top) {
        out.right = out.left;
        out.bottom = out.top;
    }
    return out;
}

}  // namespace

std::vector<Monitor> activeMonitors(Connection& connection) {
    if (connection.broken()) return {};
    if (!connection.hasRandrMonitors) return wholeScreen(connection);
    xcb_connection_t* c = connection.get();
    // The server takes a monitor anywhere, even wholly off the screen; only
    // the part on the screen has pixels to copy.
    xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, connection.root());
    auto* reply = connection.await<xcb_randr_get_monitors_reply_t>(xcb_randr_get_monitors(c, connection.root(), 1));
    auto* geometry = connection.await<xcb_get_geometry_reply_t>(geometryCookie);
    if (reply == nullptr || geometry == nullptr) {
        std::free(reply);
        std::free(geometry);
        return {};
    }
    const int screenWidth = geometry->width;
    const int screenHeight = geometry->height;
    std::free(geometry);
    std::vector<Monitor> monitors;
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        RECT place{m->x, m->y, m->x + m->width, m->y + m->height};
        monitors.push_back(Monitor{{}, clipped(place, screenWidth, screenHeight)});
        names.push_back(xcb_get_atom_name(c, m->name));
    }
    std::free(reply);
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* name = connection.await<xcb_get_atom_name_reply_t>(names[i]);
        if (name == nullptr) {
            // A server that stopped answering has no usable list.
            if (connection.broken()) return {};
            continue;
        }
        monitors[i].name = dxgi::wideName(std::string_view(
            xcb_get_atom_name_name(name), static_cast<std::size_t>(xcb_get_atom_name_name_length(name))));
        std::free(name);
    }
    return monitors;
}

bool findMonitor(Connection& connection, const std::wstring& name, Monitor& out) {
    for (const Monitor& m : activeMonitors(connection)) {
        if (m.name == name) {
            out = m;
            return true;
        }
    }
    return false;
}

}  // namespace platform::x

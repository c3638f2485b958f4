#include "platform/linux/x11/x_monitors.h"

#include <xcb/randr.h>

#include <cstdlib>

#include "platform/linux/d3d/wide_name.h"

namespace platform::x {

namespace {

std::vector<Monitor> wholeScreen(Connection& connection) {
    auto* geometry =
        connection.await<xcb_get_geometry_reply_t>(xcb_get_geometry(connection.get(), connection.root()));
    if (geometry == nullptr) return {};
    Monitor screen{L"screen", {0, 0, geometry->width, geometry->height}};
    std::free(geometry);
    return {screen};
}

}  // namespace

std::vector<Monitor> activeMonitors(Connection& connection) {
    if (connection.broken()) return {};
    if (!connection.hasRandrMonitors) return wholeScreen(connection);
    xcb_connection_t* c = connection.get();
    auto* reply = connection.await<xcb_randr_get_monitors_reply_t>(xcb_randr_get_monitors(c, connection.root(), 1));
    if (reply == nullptr) return {};
    std::vector<Monitor> monitors;
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        monitors.push_back(Monitor{{}, {m->x, m->y, m->x + m->width, m->y + m->height}});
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
        monitors[i].name = dxgi::wideName(std::string_view(xcb_get_atom_name_name(name),
                                                          static_cast<std::size_t>(xcb_get_atom_name_name_length(name))));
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

#include "platform/linux/x11/x_virtual_monitor.h"

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/x11/x_monitors.h"
#include "platform/virtual_monitor.h"

namespace platform::x {

namespace {

constexpr char kMonitorName[] = "VIRTUAL-TABLET";
// Root-window property: the screen's width, height and millimetres before
// it grew, then the size it grew to.
constexpr char kGrowthProperty[] = "_VYM_VIRTUAL_TABLET_SCREEN";
// A monitor's place is 16-bit signed on the wire.
constexpr int kCoordinateMax = 32767;

struct ScreenSize {
    int width = 0;
    int height = 0;
    std::uint32_t mmWidth = 0;
    std::uint32_t mmHeight = 0;
};

struct Growth {
    ScreenSize before;
    int grownWidth = 0;
    int grownHeight = 0;
};

xcb_atom_t atom(Connection& connection, const char* name) {
    auto* reply = connection.await<xcb_intern_atom_reply_t>(
        xcb_intern_atom(connection.get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    if (reply == nullptr) return XCB_ATOM_NONE;
    xcb_atom_t made = reply->atom;
    std::free(reply);
    return made;
}

std::uint32_t millimetres(int pixels, double density) {
    return static_cast<std::uint32_t>(pixels * density + 0.5);
}

// The screen's size now. The millimetres come from the connection's set-up
// data (not followed since), scaled to today's pixels: what counts is that
// the monitor and the grown screen keep the screen's pixel density.
bool screenSize(Connection& connection, ScreenSize& out) {
    auto* geometry =
        connection.await<xcb_get_geometry_reply_t>(xcb_get_geometry(connection.get(), connection.root()));
    if (geometry == nullptr) return false;
    out.width = geometry->width;
    out.height = geometry->height;
    std::free(geometry);
    double mmPerPixel = 25.4 / 96;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.get())); it.rem > 0; xcb_screen_next(&it)) {
        if (it.data->root == connection.root() && it.data->width_in_pixels > 0 && it.data->width_in_millimeters > 0)
            mmPerPixel = static_cast<double>(it.data->width_in_millimeters) / it.data->width_in_pixels;
    }
    out.mmWidth = millimetres(out.width, mmPerPixel);
    out.mmHeight = millimetres(out.height, mmPerPixel);
    return true;
}

double mmPerPixel(const ScreenSize& size) {
    return size.width > 0 && size.mmWidth > 0 ? static_cast<double>(size.mmWidth) / size.width : 25.4 / 96;
}

bool readGrowth(Connection& connection, xcb_atom_t property, Growth& out) {
    auto* reply = connection.await<xcb_get_property_reply_t>(
        xcb_get_property(connection.get(), 0, connection.root(), property, XCB_ATOM_CARDINAL, 0, 6));
    if (reply == nullptr) return false;
    bool ok = reply->format == 32 && xcb_get_property_value_length(reply) == 6 * 4;
    if (ok) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        out.before = ScreenSize{static_cast<int>(v[0]), static_cast<int>(v[1]), v[2], v[3]};
        out.grownWidth = static_cast<int>(v[4]);
        out.grownHeight = static_cast<int>(v[5]);
    }
    std::free(reply);
    return ok;
}

bool writeGrowth(Connection& connection, xcb_atom_t property, const Growth& growth) {
    const std::uint32_t v[6] = {static_cast<std::uint32_t>(growth.before.width),
                                static_cast<std::uint32_t>(growth.before.height),
                                growth.before.mmWidth,
                                growth.before.mmHeight,
                                static_cast<std::uint32_t>(growth.grownWidth),
                                static_cast<std::uint32_t>(growth.grownHeight)};
    return connection.accepted(xcb_change_property_checked(connection.get(), XCB_PROP_MODE_REPLACE, connection.root(),
                                                           property, XCB_ATOM_CARDINAL, 32, 6, v));
}

bool resizeScreen(Connection& connection, const ScreenSize& size) {
    return connection.accepted(xcb_randr_set_screen_size_checked(
        connection.get(), connection.root(), static_cast<std::uint16_t>(size.width),
        static_cast<std::uint16_t>(size.height), size.mmWidth, size.mmHeight));
}

// RandR SetMonitor, checked. libxcb-randr 1.15's own xcb_randr_set_monitor
// sends one part more than it fills in (the padding after the monitor), so
// that its length is whatever the stack holds and xcb's length check fails;
// here the request goes out in parts of our own: the fixed head, then the
// monitor without outputs, whose 24 bytes need no padding.
xcb_void_cookie_t setMonitorChecked(Connection& connection, xcb_randr_monitor_info_t& monitor) {
    static const xcb_protocol_request_t request = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    xcb_randr_set_monitor_request_t head{};
    head.window = connection.root();
    // xcb writes the opcodes and the length into the head and uses the two
    // parts before the ones it is given for its own.
    iovec parts[4] = {};
    parts[2].iov_base = &head;
    parts[2].iov_len = sizeof(head);
    parts[3].iov_base = &monitor;
    parts[3].iov_len = sizeof(monitor);
    return xcb_void_cookie_t{xcb_send_request(connection.get(), XCB_REQUEST_CHECKED, parts + 2, &request)};
}

// Takes the monitor down and, when the screen still has the size it was
// grown to, gives it back its size from before.
void takeDown(Connection& connection, xcb_atom_t name) {
    connection.accepted(xcb_randr_delete_monitor_checked(connection.get(), connection.root(), name));
    xcb_atom_t property = atom(connection, kGrowthProperty);
    if (property == XCB_ATOM_NONE) return;
    Growth growth;
    ScreenSize now;
    if (readGrowth(connection, property, growth) && screenSize(connection, now) && now.width == growth.grownWidth &&
        now.height == growth.grownHeight)
        resizeScreen(connection, growth.before);
    connection.accepted(xcb_delete_property_checked(connection.get(), connection.root(), property));
}

}  // namespace

bool addVirtualMonitor(Connection& connection, int width, int height, std::string& reason) {
    if (connection.broken()) {
        reason = "the X server cannot be reached";
        return false;
    }
    if (!connection.hasRandrMonitors) {
        reason = "the X server has no RandR 1.5 monitors";
        return false;
    }
    xcb_atom_t name = atom(connection, kMonitorName);
    xcb_atom_t property = atom(connection, kGrowthProperty);
    if (name == XCB_ATOM_NONE || property == XCB_ATOM_NONE) {
        reason = "the X server does not answer";
        return false;
    }

    // One left by a process that was killed: kept when it has the size
    // asked for (windows on it stay where they are), else made anew.
    Monitor left;
    if (findMonitor(connection, kVirtualMonitorName, left)) {
        if (left.rect.right - left.rect.left == width && left.rect.bottom - left.rect.top == height) return true;
        takeDown(connection, name);
    }

    ScreenSize before;
    if (!screenSize(connection, before)) {
        reason = "the X server does not answer";
        return false;
    }
    // To the right of every monitor there is, at the top.
    LONG right = 0;
    for (const Monitor& m : activeMonitors(connection)) right = std::max(right, m.rect.right);
    const int x = static_cast<int>(right);
    ScreenSize grown = before;
    grown.width = std::max(before.width, x + width);
    grown.height = std::max(before.height, height);
    const double density = mmPerPixel(before);

    const bool grows = grown.width != before.width || grown.height != before.height;
    if (grows) {
        auto* range = connection.await<xcb_randr_get_screen_size_range_reply_t>(
            xcb_randr_get_screen_size_range(connection.get(), connection.root()));
        if (range == nullptr) {
            reason = "the X server does not tell how large its screen may grow";
            return false;
        }
        const int maxWidth = std::min<int>(range->max_width, kCoordinateMax);
        const int maxHeight = std::min<int>(range->max_height, kCoordinateMax);
        std::free(range);
        if (grown.width > maxWidth || grown.height > maxHeight) {
            reason = "the X screen would have to grow to " + std::to_string(grown.width) + "x" +
                     std::to_string(grown.height) + ", and it can be at most " + std::to_string(maxWidth) + "x" +
                     std::to_string(maxHeight);
            return false;
        }
        grown.mmWidth = millimetres(grown.width, density);
        grown.mmHeight = millimetres(grown.height, density);
        // Kept before the screen grows: a process killed right after still
        // leaves the way back.
        if (!writeGrowth(connection, property, Growth{before, grown.width, grown.height})) {
            reason = "the X server does not keep a property on its root window";
            return false;
        }
        if (!resizeScreen(connection, grown)) {
            connection.accepted(xcb_delete_property_checked(connection.get(), connection.root(), property));
            reason = "the X server refused to grow its screen to " + std::to_string(grown.width) + "x" +
                     std::to_string(grown.height) + " (its driver's video memory may be too small)";
            return false;
        }
    }

    xcb_randr_monitor_info_t monitor{};
    monitor.name = name;
    monitor.x = static_cast<std::int16_t>(x);
    monitor.y = 0;
    monitor.width = static_cast<std::uint16_t>(width);
    monitor.height = static_cast<std::uint16_t>(height);
    monitor.width_in_millimeters = millimetres(width, density);
    monitor.height_in_millimeters = millimetres(height, density);
    if (!connection.accepted(setMonitorChecked(connection, monitor))) {
        if (grows) takeDown(connection, name);
        reason = "the X server refused the monitor";
        return false;
    }
    return true;
}

void removeVirtualMonitor(Connection& connection) {
    if (connection.broken() || !connection.hasRandrMonitors) return;
    xcb_atom_t name = atom(connection, kMonitorName);
    if (name != XCB_ATOM_NONE) takeDown(connection, name);
}

}  // namespace platform::x

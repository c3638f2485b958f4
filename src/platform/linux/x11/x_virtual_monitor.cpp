#include "platform/linux/x11/x_virtual_monitor.h"

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/base/monitor_owner.h"
#include "platform/linux/x11/x_monitors.h"
#include "platform/virtual_monitor.h"

namespace platform::x {

namespace {

// Root-window property: the screen's width, height and millimetres before
// the first of our monitors grew it, then the size it was last grown or
// shrunk to by us.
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

// The names are plain ASCII.
std::string monitorName(int slot) {
    const std::wstring wide = virtualMonitorName(slot);
    return std::string(wide.begin(), wide.end());
}

// Root-window property of a slot's monitor: the PID of its owner.
std::string ownerProperty(int slot) {
    std::string name = "_VYM_" + monitorName(slot) + "_OWNER";
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
}

xcb_atom_t atom(Connection& connection, const std::string& name) {
    auto* reply = connection.await<xcb_intern_atom_reply_t>(
        xcb_intern_atom(connection.get(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()));
    if (reply == nullptr) return XCB_ATOM_NONE;
    xcb_atom_t made = reply->atom;
    std::free(reply);
    return made;
}

std::uint32_t millimetres(int pixels, double density) { return static_cast<std::uint32_t>(pixels * density + 0.5); }

// The screen's size now. The millimetres come from the connection's set-up
// data (not followed since), scaled to today's pixels: what counts is that
// the monitor and the grown screen keep the screen's pixel density.
bool screenSize(Connection& connection, ScreenSize& out) {
    auto* geometry = connection.await<xcb_get_geometry_reply_t>(xcb_get_geometry(connection.get(), connection.root()));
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

// The CARDINALs of a root-window property, when it has exactly `count`.
bool readCardinals(Connection& connection, xcb_atom_t property, std::uint32_t* out, int count) {
    auto* reply = connection.await<xcb_get_property_reply_t>(xcb_get_property(
        connection.get(), 0, connection.root(), property, XCB_ATOM_CARDINAL, 0, static_cast<std::uint32_t>(count)));
    if (reply == nullptr) return false;
    const bool ok = reply->format == 32 && xcb_get_property_value_length(reply) == count * 4 && reply->bytes_after == 0;
    if (ok) std::memcpy(out, xcb_get_property_value(reply), static_cast<std::size_t>(count) * 4);
    std::free(reply);
    return ok;
}

bool writeCardinals(Connection& connection, xcb_atom_t property, const std::uint32_t* values, int count) {
    return connection.accepted(xcb_change_property_checked(connection.get(), XCB_PROP_MODE_REPLACE, connection.root(),
                                                           property, XCB_ATOM_CARDINAL, 32,
                                                           static_cast<std::uint32_t>(count), values));
}

bool readGrowth(Connection& connection, xcb_atom_t property, Growth& out) {
    std::uint32_t v[6];
    if (!readCardinals(connection, property, v, 6)) return false;
    out.before = ScreenSize{static_cast<int>(v[0]), static_cast<int>(v[1]), v[2], v[3]};
    out.grownWidth = static_cast<int>(v[4]);
    out.grownHeight = static_cast<int>(v[5]);
    return true;
}

bool writeGrowth(Connection& connection, xcb_atom_t property, const Growth& growth) {
    const std::uint32_t v[6] = {static_cast<std::uint32_t>(growth.before.width),
                                static_cast<std::uint32_t>(growth.before.height),
                                growth.before.mmWidth,
                                growth.before.mmHeight,
                                static_cast<std::uint32_t>(growth.grownWidth),
                                static_cast<std::uint32_t>(growth.grownHeight)};
    return writeCardinals(connection, property, v, 6);
}

// The PID a slot's monitor is noted with; 0 when there is no note (a
// monitor of an older sender, or none).
int ownerOf(Connection& connection, int slot) {
    const xcb_atom_t property = atom(connection, ownerProperty(slot));
    std::uint32_t pid = 0;
    if (property == XCB_ATOM_NONE || !readCardinals(connection, property, &pid, 1)) return 0;
    return static_cast<int>(pid);
}

bool noteOwner(Connection& connection, int slot, int pid) {
    const xcb_atom_t property = atom(connection, ownerProperty(slot));
    const std::uint32_t value = static_cast<std::uint32_t>(pid);
    return property != XCB_ATOM_NONE && writeCardinals(connection, property, &value, 1);
}

void dropOwner(Connection& connection, int slot) {
    const xcb_atom_t property = atom(connection, ownerProperty(slot));
    if (property != XCB_ATOM_NONE)
        connection.accepted(xcb_delete_property_checked(connection.get(), connection.root(), property));
}

bool resizeScreen(Connection& connection, const ScreenSize& size) {
    return connection.accepted(
        xcb_randr_set_screen_size_checked(connection.get(), connection.root(), static_cast<std::uint16_t>(size.width),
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

// Whether any slot's monitor is on the screen.
bool anyOfOurs(Connection& connection) {
    Monitor found;
    for (int slot = 1; slot <= kVirtualMonitorSlots; ++slot)
        if (findMonitor(connection, virtualMonitorName(slot), found)) return true;
    return false;
}

// Takes a slot's monitor down and, when the screen still has the size we
// last gave it, shrinks it to what the remaining monitors need (at least
// its size from before the first of ours), so that another tablet's
// monitor further right keeps its place.
void takeDown(Connection& connection, int slot) {
    const xcb_atom_t name = atom(connection, monitorName(slot));
    if (name != XCB_ATOM_NONE)
        connection.accepted(xcb_randr_delete_monitor_checked(connection.get(), connection.root(), name));
    dropOwner(connection, slot);
    xcb_atom_t property = atom(connection, kGrowthProperty);
    if (property == XCB_ATOM_NONE) return;
    Growth growth;
    ScreenSize now;
    if (!readGrowth(connection, property, growth) || !screenSize(connection, now)) return;
    const bool ours = anyOfOurs(connection);
    if (now.width == growth.grownWidth && now.height == growth.grownHeight) {
        ScreenSize target = growth.before;
        for (const Monitor& m : activeMonitors(connection)) {
            target.width = std::max(target.width, static_cast<int>(m.rect.right));
            target.height = std::max(target.height, static_cast<int>(m.rect.bottom));
        }
        const double density = mmPerPixel(growth.before);
        target.mmWidth =
            target.width == growth.before.width ? growth.before.mmWidth : millimetres(target.width, density);
        target.mmHeight =
            target.height == growth.before.height ? growth.before.mmHeight : millimetres(target.height, density);
        if ((target.width != now.width || target.height != now.height) && resizeScreen(connection, target)) {
            growth.grownWidth = target.width;
            growth.grownHeight = target.height;
        }
        if (ours) writeGrowth(connection, property, growth);
    }
    if (!ours) connection.accepted(xcb_delete_property_checked(connection.get(), connection.root(), property));
}

// Makes the slot's monitor right of every monitor there is, at the top,
// growing the screen where it must.
bool makeMonitor(Connection& connection, int slot, int width, int height, std::string& reason) {
    const xcb_atom_t name = atom(connection, monitorName(slot));
    const xcb_atom_t property = atom(connection, kGrowthProperty);
    ScreenSize now;
    if (name == XCB_ATOM_NONE || property == XCB_ATOM_NONE || !screenSize(connection, now)) {
        reason = "the X server does not answer";
        return false;
    }
    // The size from before is the one from before the first of ours.
    Growth growth;
    if (!readGrowth(connection, property, growth)) growth = Growth{now, now.width, now.height};
    LONG right = 0;
    for (const Monitor& m : activeMonitors(connection)) right = std::max(right, m.rect.right);
    const int x = static_cast<int>(right);
    ScreenSize grown = now;
    grown.width = std::max(now.width, x + width);
    grown.height = std::max(now.height, height);
    const double density = mmPerPixel(now);

    const bool grows = grown.width != now.width || grown.height != now.height;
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
        if (!writeGrowth(connection, property, Growth{growth.before, grown.width, grown.height})) {
            reason = "the X server does not keep a property on its root window";
            return false;
        }
        if (!resizeScreen(connection, grown)) {
            writeGrowth(connection, property, growth);
            if (!anyOfOurs(connection))
                connection.accepted(xcb_delete_property_checked(connection.get(), connection.root(), property));
            reason = "the X server refused to grow its screen to " + std::to_string(grown.width) + "x" +
                     std::to_string(grown.height) + " (its driver's video memory may be too small)";
            return false;
        }
    } else if (!anyOfOurs(connection) && !writeGrowth(connection, property, growth)) {
        reason = "the X server does not keep a property on its root window";
        return false;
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
        takeDown(connection, slot);
        reason = "the X server refused the monitor";
        return false;
    }
    return true;
}

// Holds the server from the look at the monitors to the change made from
// it, so that two senders starting or ending together do not both take the
// same free name, or shrink the screen each from what the other has just
// changed (six senders ended at once left the screen wider than before).
class ServerGrab {
public:
    explicit ServerGrab(Connection& connection) : connection_(connection) {
        connection_.accepted(xcb_grab_server_checked(connection_.get()));
    }
    ~ServerGrab() { connection_.accepted(xcb_ungrab_server_checked(connection_.get())); }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Connection& connection_;
};

}  // namespace

bool addVirtualMonitor(Connection& connection, int width, int height, VirtualMonitor& made, int& slotOut,
                       std::string& reason) {
    if (connection.broken()) {
        reason = "the X server cannot be reached";
        return false;
    }
    if (!connection.hasRandrMonitors) {
        reason = "the X server has no RandR 1.5 monitors";
        return false;
    }
    const ServerGrab grab(connection);
    const int self = owner::self();
    int busy = 0;
    for (int slot = 1; slot <= kVirtualMonitorSlots; ++slot) {
        Monitor there;
        const bool present = findMonitor(connection, virtualMonitorName(slot), there);
        if (connection.broken()) {
            reason = "the X server does not answer";
            return false;
        }
        // This process's own (a launcher makes one per tablet) is in use too.
        const int owner = present ? ownerOf(connection, slot) : 0;
        if (present && (owner == self || owner::running(owner))) {
            if (busy == 0) busy = owner;
            continue;
        }
        // Noted first: from here on the slot is this process's, also to a
        // sender that looks while the screen grows.
        if (!noteOwner(connection, slot, self)) {
            reason = "the X server does not keep a property on its root window";
            return false;
        }
        made.name = virtualMonitorName(slot);
        slotOut = slot;
        // One left by a process that is gone: kept when it has the size
        // asked for (windows on it stay where they are), else made anew.
        if (present && there.rect.right - there.rect.left == width && there.rect.bottom - there.rect.top == height) {
            made.tookOver = true;
            return true;
        }
        if (present) takeDown(connection, slot);
        if (makeMonitor(connection, slot, width, height, reason)) return true;
        dropOwner(connection, slot);
        made.busyOwner = busy;
        return false;
    }
    made.busyOwner = busy;
    reason = "every one of the " + std::to_string(kVirtualMonitorSlots) + " tablet monitors is in use";
    return false;
}

std::string describeVirtualMonitors(Connection& connection) {
    if (connection.broken()) return "cannot be made: the X server cannot be reached";
    if (!connection.hasRandrMonitors) return "cannot be made: the X server has no RandR 1.5 monitors";
    ScreenSize now;
    auto* range = connection.await<xcb_randr_get_screen_size_range_reply_t>(
        xcb_randr_get_screen_size_range(connection.get(), connection.root()));
    if (range == nullptr || !screenSize(connection, now)) {
        std::free(range);
        return "cannot be made: the X server does not answer";
    }
    const int maxWidth = std::min<int>(range->max_width, kCoordinateMax);
    const int maxHeight = std::min<int>(range->max_height, kCoordinateMax);
    std::free(range);
    if (maxWidth <= now.width && maxHeight <= now.height)
        return "can be made only within the screen's " + std::to_string(now.width) + "x" + std::to_string(now.height) +
               ", to the right of its monitors (this X server's screen cannot grow)";
    return "can be made: the X screen grows to the right, to at most " + std::to_string(maxWidth) + "x" +
           std::to_string(maxHeight);
}

void removeVirtualMonitor(Connection& connection, int slot) {
    if (connection.broken() || !connection.hasRandrMonitors) return;
    const ServerGrab grab(connection);
    // A monitor that another running process holds now is that process's.
    const int owner = ownerOf(connection, slot);
    if (owner != owner::self() && owner::running(owner)) return;
    takeDown(connection, slot);
}

}  // namespace platform::x

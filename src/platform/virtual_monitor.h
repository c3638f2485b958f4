// A monitor of the tablet's size that the desktop extends onto, made for
// the process and removed when it ends. Windows makes monitors only through
// a display driver, which the program does not bring; the desktops on Linux
// make one on request (the capture source says how).
//
// Each process has a monitor of its own: the first is VIRTUAL-TABLET, and a
// second sender on the same desktop gets VIRTUAL-TABLET-2 to the right of
// it, and so on. A monitor whose process is still running is never taken
// over; one left behind by a process that is gone is.
#pragma once

#include <string>

// How many tablets' monitors one desktop may have side by side.
inline constexpr int kVirtualMonitorSlots = 8;

// The name the monitor of `slot` (1, 2, ...) is listed, chosen and found
// again by: VIRTUAL-TABLET, VIRTUAL-TABLET-2, ...
inline std::wstring virtualMonitorName(int slot) {
    return slot <= 1 ? std::wstring(L"VIRTUAL-TABLET") : L"VIRTUAL-TABLET-" + std::to_wstring(slot);
}

// What addVirtualMonitor got.
struct VirtualMonitor {
    std::wstring name;
    // It was there already, left behind by a process that has ended.
    bool tookOver = false;
    // When none could be had while another process had one: that
    // process's ID (the desktop cannot make a second one beside it).
    int busyOwner = 0;
};

#ifdef _WIN32
inline bool addVirtualMonitor(int, int, VirtualMonitor&, std::string& reason) {
    reason = "Windows makes monitors only through a display driver";
    return false;
}
inline void removeVirtualMonitor() {}
inline bool virtualMonitorOutlivesItsMaker() { return false; }
inline std::string describeVirtualMonitors() {
    return "cannot be made: Windows makes monitors only through a display driver";
}
#else
// Makes a monitor of width x height to the right of the desktop, or takes
// over one that a process now gone left behind; false with the reason the
// desktop gives when it cannot. Each call makes one more (a launcher has
// one per tablet).
bool addVirtualMonitor(int width, int height, VirtualMonitor& made, std::string& reason);
// Removes the monitors addVirtualMonitor made or took over; nothing when
// there are none. The desktop's own clean-up covers a process that is
// killed before it gets here, or the next start takes the monitor over.
void removeVirtualMonitor();
// Whether this desktop keeps the monitor after the process that made it
// ends (X, sway), so that a longer-lived process can make it for senders
// that come and go; mutter takes it away with its maker's connection.
bool virtualMonitorOutlivesItsMaker();
// Whether and how this desktop makes the tablet's monitor, in a few words
// ("can be made: the X screen grows to the right, to at most 8192x8192"),
// without making one.
std::string describeVirtualMonitors();
#endif

// A monitor of the tablet's size that the desktop extends onto, made for
// the process and removed when it ends. Windows makes monitors only through
// a display driver, which the program does not bring; the desktops on Linux
// make one on request (the capture source says how).
#pragma once

#include <string>

// The name the monitor is listed, chosen and found again by.
inline constexpr wchar_t kVirtualMonitorName[] = L"VIRTUAL-TABLET";

#ifdef _WIN32
inline bool addVirtualMonitor(int, int, std::string& reason) {
    reason = "Windows makes monitors only through a display driver";
    return false;
}
inline void removeVirtualMonitor() {}
#else
// Makes a monitor of width x height to the right of the desktop, or takes
// over one that an earlier process left behind; false with the reason the
// desktop gives when it cannot.
bool addVirtualMonitor(int width, int height, std::string& reason);
// Removes the monitor addVirtualMonitor made or took over; nothing when
// there is none. The desktop's own clean-up covers a process that is
// killed before it gets here, or the next start takes the monitor over.
void removeVirtualMonitor();
#endif

// Whether there is a desktop to capture at all. On Linux the window system
// is named by the environment (DISPLAY, WAYLAND_DISPLAY), and a start with
// neither, or with one that names nothing, would otherwise end with
// "monitor not found" as if the monitor's name were wrong; Windows always
// has its desktop.
#pragma once

#include <string>

#ifdef _WIN32
inline bool desktopReachable(std::string&) { return true; }
#else
// False, with the problem in words ("no display: neither DISPLAY nor
// WAYLAND_DISPLAY is set", "cannot open the X display :55", "cannot reach
// the Wayland compositor wayland-5"), when no window system can be
// reached. A server or compositor that is there but does not answer passes:
// the capture says so itself.
bool desktopReachable(std::string& problem);
#endif

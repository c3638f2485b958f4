// The tablet's monitor on an X server: the screen grows to the right by
// the monitor's width (RandR SetScreenSize, within the screen's maximum and
// the driver's memory) and a RandR 1.5 monitor without outputs covers the
// new area, so that window managers see it as any other monitor.
//
// The size the screen had before is kept in a property of the root window,
// so that whoever removes the monitor (this process, or the next one after
// this one was killed) can shrink the screen back; it is shrunk only when
// nobody changed its size meanwhile.
#pragma once

#include <string>

#include "platform/linux/x11/x_connection.h"

namespace platform::x {

// Makes the monitor VIRTUAL-TABLET of width × height, or keeps one of that
// name and size that is there already; false with the reason.
bool addVirtualMonitor(Connection& connection, int width, int height, std::string& reason);

// Deletes VIRTUAL-TABLET and gives the screen back its size from before.
void removeVirtualMonitor(Connection& connection);

}  // namespace platform::x

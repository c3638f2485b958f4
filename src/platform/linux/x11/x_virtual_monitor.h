// The tablet's monitor on an X server: the screen grows to the right by
// the monitor's width (RandR SetScreenSize, within the screen's maximum and
// the driver's memory) and a RandR 1.5 monitor without outputs covers the
// new area, so that window managers see it as any other monitor.
//
// The size the screen had before the first of our monitors is kept in a
// property of the root window, so that whoever removes a monitor (this
// process, or the next one after this one was killed) can shrink the screen
// back as far as the remaining monitors allow; it is shrunk only when nobody
// changed its size meanwhile. Each monitor's owner is noted in a property
// of its own (_VYM_VIRTUAL_TABLET_OWNER, _VYM_VIRTUAL_TABLET_2_OWNER, ...).
#pragma once

#include <string>

#include "platform/linux/x11/x_connection.h"
#include "platform/virtual_monitor.h"

namespace platform::x {

// Makes the monitor of the first slot that no running process owns, of
// width × height, or keeps the one of that slot left there when it has that
// size; false with the reason. `slot` is the slot taken.
bool addVirtualMonitor(Connection& connection, int width, int height, VirtualMonitor& made, int& slot,
                       std::string& reason);

// Whether the screen can grow for one, in a few words.
std::string describeVirtualMonitors(Connection& connection);

// Deletes the slot's monitor, unless another running process owns it now,
// and shrinks the screen back.
void removeVirtualMonitor(Connection& connection, int slot);

}  // namespace platform::x

// The PCI vendor of the GPU that renders the X screen, where the server
// and the system tell.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/x11/x_connection.h"
#include "platform/win32.h"

namespace platform::x {

// The vendor ID of the device the server renders the root window with, as
// DRI3 hands out its device file; 0 when the server renders without one
// (Xvfb, the dummy driver, a server on another machine) or the system does
// not tell. Not simply the machine's first DRM card: a virtual display on a
// machine with an NVIDIA card is no NVIDIA display.
UINT gpuVendorId(Connection& connection);

// The vendor ID of the character device `device` as sysfs under `sysRoot`
// gives it (SYSROOT/dev/char/MAJOR:MINOR/device/vendor), or 0.
UINT vendorOfDevice(dev_t device, const std::string& sysRoot = "/sys");

}  // namespace platform::x

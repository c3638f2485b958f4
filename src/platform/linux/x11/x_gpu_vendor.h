// The PCI vendor of the GPU behind the display, where the system tells.
#pragma once

#include "platform/win32.h"

namespace platform::x {

// The vendor ID of the first DRM card (/sys/class/drm/cardN/device/vendor),
// or 0 when the machine shows none (a virtual machine, a container, Xvfb on
// a server without a GPU).
UINT gpuVendorId();

}  // namespace platform::x

// Which adapter a device of the layer belongs to, for the outputs that
// duplicate only for a device of their own adapter.
#pragma once

#include "platform/dxgi.h"

namespace platform::d3d {

// The LUID of the adapter `device` was made on; false for a device made
// without an adapter and for an object that is not one of the layer's
// devices.
bool deviceAdapterLuid(IUnknown* device, LUID& luid);

}  // namespace platform::d3d

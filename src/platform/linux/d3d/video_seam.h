// Where the device and its immediate context hand out their video
// interfaces. The device sits below the software video processor, which
// defines these: the device asks through this seam and never includes the
// video room.
#pragma once

#include "platform/d3d11.h"

namespace platform::video {

// A new ID3D11VideoDevice for `device` (one reference), or null.
ID3D11VideoDevice* createVideoDevice(ID3D11Device* device);
// A new ID3D11VideoContext1 for `context` (one reference), or null.
ID3D11VideoContext1* createVideoContext(ID3D11DeviceContext* context);

}  // namespace platform::video

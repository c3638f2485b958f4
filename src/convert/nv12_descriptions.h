// The descriptions that the conversion objects are made with: the NV12
// textures of the picture size and the video processor's views. The
// screen-size follower makes the input view again with the same one.
#pragma once

#include "platform/d3d11.h"

// An NV12 texture of the picture size; the three kinds differ only in
// usage, binding and CPU access.
D3D11_TEXTURE2D_DESC nv12TextureDesc(int width, int height, D3D11_USAGE usage, UINT bindFlags, UINT cpuAccess);

D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inputViewDesc();
D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outputViewDesc();

#pragma once

#include "platform/d3d11.h"

// The description shared by desktopTexture and composeTexture, at start-up
// and after every change of the desktop size: the exact desktop size (not
// rounded to even), BGRA, usable as a shader resource and render target.
// The compose texture passes D3D11_RESOURCE_MISC_GDI_COMPATIBLE so that the
// pointer can be drawn into it with GDI.
D3D11_TEXTURE2D_DESC desktopTextureDesc(int width, int height, UINT miscFlags);

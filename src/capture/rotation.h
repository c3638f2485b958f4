// A rotated monitor (a portrait screen, one mounted upside down): the
// duplication hands out its frames in the monitor's own orientation, with
// DXGI_OUTDUPL_DESC.Rotation saying how the output turns them for the
// desktop. The desktop textures keep the frames' orientation; the video
// processor turns each picture upright, and the pointer, placed in desktop
// coordinates, is drawn where the turned frame shows that place.
#pragma once

#include "platform/d3d11.h"
#include "platform/dxgi.h"

// The duplication's rotation; an unspecified one counts as none.
DXGI_MODE_ROTATION frameRotation(const DXGI_OUTDUPL_DESC& desc);
// Whether the rotation swaps width and height.
bool sideways(DXGI_MODE_ROTATION rotation);
// The desktop's size as the user sees it, from the frames' size.
void uprightSize(DXGI_MODE_ROTATION rotation, int frameWidth, int frameHeight, int& width, int& height);
// Where desktop point (x, y), relative to the monitor's top-left corner,
// lies in a frame of `frameWidth` x `frameHeight`.
POINT framePoint(DXGI_MODE_ROTATION rotation, int frameWidth, int frameHeight, LONG x, LONG y);

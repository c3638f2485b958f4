// Where a position in the picture lies on the captured monitor: the inverse
// of what capture does to the monitor's image (capture/rotation.h turns the
// frames upright, convert/letterbox.h places the upright image inside the
// picture), clamped to the monitor, so that a finger on a black bar or past
// the image's edge reaches the monitor's nearest pixel and never another
// monitor.
#pragma once

#include "platform/dxgi.h"
#include "platform/win32.h"

namespace input {

// The capture as it is for the picture being shown.
struct CaptureGeometry {
    int pictureWidth = 0;
    int pictureHeight = 0;
    // The monitor on the desktop (DXGI_OUTPUT_DESC.DesktopCoordinates).
    RECT monitor{0, 0, 0, 0};
    // The duplication's frames, in the monitor's own orientation, and how
    // they are turned upright.
    int frameWidth = 0;
    int frameHeight = 0;
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY;
    // The video processor turned the frames upright; one that cannot shows
    // them as the monitor sends them, letterboxed.
    bool turned = true;
};

// The desktop point (virtual-desktop coordinates) that picture position
// (x, y), in picture pixels, shows.
POINT desktopPoint(const CaptureGeometry& geometry, double x, double y);

}  // namespace input

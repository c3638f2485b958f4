#include "input/picture_to_desktop.h"

#include <algorithm>
#include <cmath>

#include "capture/letterbox.h"
#include "capture/rotation.h"

namespace input {

POINT desktopPoint(const CaptureGeometry& g, double x, double y) {
    // The picture is of the monitor as the person sees it: the frames'
    // size turned upright is the monitor's, and the desktop's coordinates
    // are upright too, so the rotation enters only through that size.
    int width = 0, height = 0;
    uprightSize(g.rotation, g.frameWidth, g.frameHeight, width, height);
    const LONG monitorWidth = g.monitor.right - g.monitor.left;
    const LONG monitorHeight = g.monitor.bottom - g.monitor.top;
    if (width <= 0 || height <= 0 || g.pictureWidth <= 0 || g.pictureHeight <= 0 || monitorWidth <= 0 ||
        monitorHeight <= 0)
        return POINT{g.monitor.left, g.monitor.top};
    const RECT image = letterbox(g.pictureWidth, g.pictureHeight, width, height);
    // Positions are continuous (pixel i spans i to i + 1), so a scaled
    // position rounded down is the pixel under it.
    const double ux = (x - image.left) * width / (image.right - image.left);
    const double uy = (y - image.top) * height / (image.bottom - image.top);
    // A monitor whose frames are of another size than its desktop place
    // (a scaled output) is met on its place.
    const double dx = std::floor(ux * monitorWidth / width);
    const double dy = std::floor(uy * monitorHeight / height);
    const LONG px = static_cast<LONG>(std::clamp(dx, 0.0, static_cast<double>(monitorWidth - 1)));
    const LONG py = static_cast<LONG>(std::clamp(dy, 0.0, static_cast<double>(monitorHeight - 1)));
    return POINT{g.monitor.left + px, g.monitor.top + py};
}

}  // namespace input

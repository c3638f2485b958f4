#include "input/picture_to_desktop.h"

#include <algorithm>
#include <cmath>

#include "convert/letterbox.h"
#include "capture/rotation.h"

namespace input {

POINT desktopPoint(const CaptureGeometry& g, double x, double y) {
    const LONG monitorWidth = g.monitor.right - g.monitor.left;
    const LONG monitorHeight = g.monitor.bottom - g.monitor.top;
    // The image in the picture: the frames turned upright, or the frames
    // as they come when the processor could not turn them.
    const bool unturned = !g.turned && g.rotation != DXGI_MODE_ROTATION_IDENTITY;
    int imageWidth = g.frameWidth, imageHeight = g.frameHeight;
    if (!unturned) uprightSize(g.rotation, g.frameWidth, g.frameHeight, imageWidth, imageHeight);
    if (imageWidth <= 0 || imageHeight <= 0 || g.pictureWidth <= 0 || g.pictureHeight <= 0 || monitorWidth <= 0 ||
        monitorHeight <= 0)
        return POINT{g.monitor.left, g.monitor.top};
    const RECT image = letterbox(g.pictureWidth, g.pictureHeight, imageWidth, imageHeight);
    // Positions are continuous (pixel i spans i to i + 1), so a scaled
    // position rounded down is the pixel under it.
    double ux = (x - image.left) * imageWidth / (image.right - image.left);
    double uy = (y - image.top) * imageHeight / (image.bottom - image.top);
    if (unturned) {
        // A frame point back to the upright desktop's: the inverse of
        // framePoint, on continuous positions.
        const double fx = ux, fy = uy;
        switch (g.rotation) {
            case DXGI_MODE_ROTATION_ROTATE90:
                ux = g.frameHeight - fy;
                uy = fx;
                break;
            case DXGI_MODE_ROTATION_ROTATE180:
                ux = g.frameWidth - fx;
                uy = g.frameHeight - fy;
                break;
            case DXGI_MODE_ROTATION_ROTATE270:
                ux = fy;
                uy = g.frameWidth - fx;
                break;
            default: break;
        }
    }
    int width = 0, height = 0;
    uprightSize(g.rotation, g.frameWidth, g.frameHeight, width, height);
    // A monitor whose frames are of another size than its desktop place
    // (a scaled output) is met on its place.
    const double dx = std::floor(ux * monitorWidth / width);
    const double dy = std::floor(uy * monitorHeight / height);
    const LONG px = static_cast<LONG>(std::clamp(dx, 0.0, static_cast<double>(monitorWidth - 1)));
    const LONG py = static_cast<LONG>(std::clamp(dy, 0.0, static_cast<double>(monitorHeight - 1)));
    return POINT{g.monitor.left + px, g.monitor.top + py};
}

}  // namespace input

#include "convert/letterbox.h"

#include <algorithm>

RECT letterbox(int pictureWidth, int pictureHeight, int width, int height) {
    const double scale =
        std::min(static_cast<double>(pictureHeight) / height, static_cast<double>(pictureWidth) / width);
    int dw = static_cast<int>(width * scale) & ~1;
    int dh = static_cast<int>(height * scale) & ~1;
    if (dw > pictureWidth) dw = pictureWidth;
    if (dh > pictureHeight) dh = pictureHeight;
    const int left = ((pictureWidth - dw) / 2) & ~1;
    const int top = ((pictureHeight - dh) / 2) & ~1;
    return RECT{left, top, left + dw, top + dh};
}

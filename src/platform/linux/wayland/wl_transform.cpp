#include "platform/linux/wayland/wl_transform.h"

#include <wayland-client.h>

#include <algorithm>

namespace platform::wl {

namespace {

bool sideways(std::int32_t transform) { return (transform & 1) != 0; }

// Where the upright pixel (x, y) lies in the buffer, as an origin and a
// step per upright column and row: bx = x0 + x * xx + y * yx, and so on.
struct Source {
    int x0, xx, yx;
    int y0, xy, yy;
};

Source sourceOf(std::int32_t transform, int w, int h) {
    switch (transform) {
        case WL_OUTPUT_TRANSFORM_90: return {0, 0, 1, h - 1, -1, 0};
        case WL_OUTPUT_TRANSFORM_180: return {w - 1, -1, 0, h - 1, 0, -1};
        case WL_OUTPUT_TRANSFORM_270: return {w - 1, 0, -1, 0, 1, 0};
        case WL_OUTPUT_TRANSFORM_FLIPPED: return {w - 1, -1, 0, 0, 0, 1};
        case WL_OUTPUT_TRANSFORM_FLIPPED_90: return {0, 0, 1, 0, 1, 0};
        case WL_OUTPUT_TRANSFORM_FLIPPED_180: return {0, 1, 0, h - 1, 0, -1};
        case WL_OUTPUT_TRANSFORM_FLIPPED_270: return {w - 1, 0, -1, h - 1, -1, 0};
        default: return {0, 1, 0, 0, 0, 1};
    }
}

}  // namespace

void uprightSize(std::int32_t transform, int width, int height, int& uprightWidth, int& uprightHeight) {
    uprightWidth = sideways(transform) ? height : width;
    uprightHeight = sideways(transform) ? width : height;
}

void copyUpright(d3d::Texture& frame, const std::uint8_t* pixels, int stride, int width, int height, const RECT& r,
                 dxgi::ChannelOrder order, bool yInvert, std::int32_t transform) {
    if (transform == WL_OUTPUT_TRANSFORM_NORMAL) {
        dxgi::copyIntoFrame(frame, pixels, stride, r, order, yInvert);
        return;
    }
    // The rectangle in the buffer's rows top first, then where the person
    // sees it: the corners' images bound it.
    const LONG top = yInvert ? height - r.bottom : r.top;
    const LONG bottom = yInvert ? height - r.top : r.bottom;
    int uprightWidth = 0, uprightHeight = 0;
    uprightSize(transform, width, height, uprightWidth, uprightHeight);
    const Source s = sourceOf(transform, width, height);
    // The inverse of the table's mapping, for the corners.
    auto shown = [&](int bx, int by, int& x, int& y) {
        // Solve bx = x0 + x*xx + y*yx, by = y0 + x*xy + y*yy; each row and
        // column of the matrix holds exactly one ±1.
        if (s.xx != 0) {
            x = (bx - s.x0) * s.xx;
            y = (by - s.y0) * s.yy;
        } else {
            y = (bx - s.x0) * s.yx;
            x = (by - s.y0) * s.xy;
        }
    };
    int x1, y1, x2, y2;
    shown(r.left, top, x1, y1);
    shown(r.right - 1, bottom - 1, x2, y2);
    const int left = std::min(x1, x2), right = std::max(x1, x2) + 1;
    const int upTop = std::min(y1, y2), upBottom = std::max(y1, y2) + 1;

    const int bottomShown = std::min(upBottom, uprightHeight), rightShown = std::min(right, uprightWidth);
    if (bottomShown <= upTop || rightShown <= left) return;
    // A step of one buffer row, in bytes, in the stored order; then the
    // steps of one upright column and one upright row.
    const std::ptrdiff_t rowStep = yInvert ? -static_cast<std::ptrdiff_t>(stride) : stride;
    const std::ptrdiff_t alongRow = s.xx * 4 + s.xy * rowStep;
    const std::ptrdiff_t alongColumn = s.yx * 4 + s.yy * rowStep;
    const int bx = s.x0 + left * s.xx + upTop * s.yx;
    const int by = s.y0 + left * s.xy + upTop * s.yy;
    const int storedRow = yInvert ? height - 1 - by : by;
    const std::uint8_t* first = pixels + static_cast<std::ptrdiff_t>(storedRow) * stride + bx * 4;
    std::uint8_t* to = frame.unrecordedRow(static_cast<UINT>(upTop)) + static_cast<std::size_t>(left) * 4;
    d3d::walkPixels(to, frame.rowPitch(), rightShown - left, bottomShown - upTop,
                    d3d::PixelWalk{first, alongRow, alongColumn}, order);
    frame.noteWritten(frame.rows(static_cast<UINT>(upTop), static_cast<UINT>(bottomShown)));
}

}  // namespace platform::wl

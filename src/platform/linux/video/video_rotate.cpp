#include "platform/linux/video/video_rotate.h"

#include <cstddef>

#include "platform/linux/d3d/pixel_walk.h"

namespace platform::video {

BgraSurface rotateSource(const BgraSurface& input, const RECT& source, int quarterTurns,
                         std::vector<std::uint8_t>& pixels) {
    const int sourceWidth = source.right - source.left, sourceHeight = source.bottom - source.top;
    const bool sideways = quarterTurns != 2;
    const int width = sideways ? sourceHeight : sourceWidth, height = sideways ? sourceWidth : sourceHeight;
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    // Output pixel (x, y) is read at first + x * alongRow + y * alongColumn
    // (byte offsets into the input). A clockwise quarter turn brings the
    // source's bottom-left corner to the top left: output (x, y) shows
    // source (y, sourceHeight-1 - x).
    const std::ptrdiff_t pitch = input.pitch;
    const std::ptrdiff_t left = static_cast<std::ptrdiff_t>(source.left) * 4, top = source.top * pitch;
    const std::ptrdiff_t right = left + static_cast<std::ptrdiff_t>(sourceWidth - 1) * 4;
    const std::ptrdiff_t bottom = top + static_cast<std::ptrdiff_t>(sourceHeight - 1) * pitch;
    std::ptrdiff_t first = 0, alongRow = 0, alongColumn = 0;
    switch (quarterTurns) {
        case 1: first = bottom + left, alongRow = -pitch, alongColumn = 4; break;
        case 2: first = bottom + right, alongRow = -4, alongColumn = -pitch; break;
        default: first = top + right, alongRow = pitch, alongColumn = -4; break;
    }
    // The walker goes in tiles and in bands of rows side by side, as the
    // blit after it does.
    d3d::walkPixels(pixels.data(), static_cast<std::ptrdiff_t>(width) * 4, width, height,
                    d3d::PixelWalk{input.pixels + first, alongRow, alongColumn}, d3d::kBgra);
    return BgraSurface{pixels.data(), static_cast<std::uint32_t>(width) * 4, width, height};
}

}  // namespace platform::video

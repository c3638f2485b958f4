#include "platform/linux/video/video_rotate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/linux/base/band_workers.h"

namespace platform::video {

BgraSurface rotateSource(const BgraSurface& input, const RECT& source, int quarterTurns,
                         std::vector<std::uint8_t>& pixels) {
    const int sourceWidth = source.right - source.left, sourceHeight = source.bottom - source.top;
    const bool sideways = quarterTurns != 2;
    const int width = sideways ? sourceHeight : sourceWidth, height = sideways ? sourceWidth : sourceHeight;
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    auto* out = reinterpret_cast<std::uint32_t*>(pixels.data());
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
    // Tiles keep the column-wise side of each turn inside a few cache
    // lines; bands of output rows run side by side, as the blit after it
    // does.
    constexpr int kTile = 32;
    const int parts = base::bandsFor(static_cast<unsigned>(height), kTile);
    base::runInBands(parts, [&](int part) {
        unsigned from = 0, to = 0;
        base::bandOf(0, static_cast<unsigned>(height), parts, part, kTile, from, to);
        for (int ty = static_cast<int>(from); ty < static_cast<int>(to); ty += kTile)
            for (int tx = 0; tx < width; tx += kTile) {
                const int yEnd = std::min(ty + kTile, static_cast<int>(to)), xEnd = std::min(tx + kTile, width);
                for (int y = ty; y < yEnd; ++y) {
                    std::uint32_t* row = out + static_cast<std::size_t>(y) * width;
                    std::ptrdiff_t at = first + tx * alongRow + y * alongColumn;
                    for (int x = tx; x < xEnd; ++x, at += alongRow) std::memcpy(&row[x], input.pixels + at, 4);
                }
            }
    });
    return BgraSurface{pixels.data(), static_cast<std::uint32_t>(width) * 4, width, height};
}

}  // namespace platform::video

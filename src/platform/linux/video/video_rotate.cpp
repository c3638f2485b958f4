#include "platform/linux/video/video_rotate.h"

#include <algorithm>
#include <cstring>

namespace platform::video {

BgraSurface rotateSource(const BgraSurface& input, const RECT& source, int quarterTurns,
                         std::vector<std::uint8_t>& pixels) {
    const int sourceWidth = source.right - source.left, sourceHeight = source.bottom - source.top;
    const bool sideways = quarterTurns != 2;
    const int width = sideways ? sourceHeight : sourceWidth, height = sideways ? sourceWidth : sourceHeight;
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    auto* out = reinterpret_cast<std::uint32_t*>(pixels.data());
    auto sourcePixel = [&](int x, int y) {
        std::uint32_t value;
        std::memcpy(&value,
                    input.pixels + static_cast<std::size_t>(source.top + y) * input.pitch +
                        static_cast<std::size_t>(source.left + x) * 4,
                    4);
        return value;
    };
    // A clockwise quarter turn brings the source's bottom-left corner to the
    // top left: output pixel (x, y) shows source pixel (y, sourceHeight-1 - x).
    // Tiles keep the column-wise side of each turn inside a few cache lines.
    constexpr int kTile = 32;
    for (int ty = 0; ty < height; ty += kTile)
        for (int tx = 0; tx < width; tx += kTile)
            for (int y = ty; y < std::min(ty + kTile, height); ++y) {
                std::uint32_t* row = out + static_cast<std::size_t>(y) * width;
                for (int x = tx; x < std::min(tx + kTile, width); ++x) {
                    switch (quarterTurns) {
                        case 1: row[x] = sourcePixel(y, sourceHeight - 1 - x); break;
                        case 2: row[x] = sourcePixel(sourceWidth - 1 - x, sourceHeight - 1 - y); break;
                        default: row[x] = sourcePixel(sourceWidth - 1 - y, x); break;
                    }
                }
            }
    return BgraSurface{pixels.data(), static_cast<std::uint32_t>(width) * 4, width, height};
}

}  // namespace platform::video

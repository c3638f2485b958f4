/*
 * Cuts the output rows into bands, walks each band tile by tile, and either copies pixels whole or
 * has putBgra reorder their bytes.
 */
#include "platform/linux/d3d/pixel_walk.h"

#include <algorithm>
#include <cstring>

#include "platform/linux/base/band_workers.h"

namespace platform::d3d {

void walkPixels(std::uint8_t* to, std::ptrdiff_t pitch, int width, int height, const PixelWalk& from,
                const ChannelOrder& order) {
    // Must precede the casts to unsigned, which would turn a negative height into a huge one.
    if (width <= 0 || height <= 0) return;
    const bool asIs = isBgra(order);
    constexpr int kTile = 32;
    const int parts = base::bandsFor(static_cast<unsigned>(height), kTile);
    base::runInBands(parts, [&](int part) {
        unsigned top = 0, bottom = 0;
        base::bandOf(0, static_cast<unsigned>(height), parts, part, kTile, top, bottom);
        for (int ty = static_cast<int>(top); ty < static_cast<int>(bottom); ty += kTile)
            for (int tx = 0; tx < width; tx += kTile) {
                // Edge tiles are cut short: a width of 70 gives tiles of 32, 32 and 6 pixels.
                const int yEnd = std::min(ty + kTile, static_cast<int>(bottom)), xEnd = std::min(tx + kTile, width);
                for (int y = ty; y < yEnd; ++y) {
                    std::uint8_t* row = to + y * pitch + static_cast<std::ptrdiff_t>(tx) * 4;
                    // Steps may be negative: for a mirrored row of 100 pixels, `first` at byte 396
                    // and alongRow -4 start tile 32 at byte 268, pixel 67.
                    const std::uint8_t* at = from.first + tx * from.alongRow + y * from.alongColumn;
                    if (!asIs) {
                        putBgra(row, at, static_cast<std::size_t>(xEnd - tx), from.alongRow, order);
                        continue;
                    }
                    for (int x = tx; x < xEnd; ++x, at += from.alongRow, row += 4) std::memcpy(row, at, 4);
                }
            }
    });
}

}  // namespace platform::d3d

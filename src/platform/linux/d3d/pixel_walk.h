// 4-byte pixels moved from one layout into another: a window system's
// buffer into the frame (a turned or mirrored output, another byte order)
// and the video processor's source turned for a rotated monitor. One
// walker does both: each output pixel is read where an origin and a step
// per output column and per output row say, in tiles, so that the
// column-wise side of a turn stays inside a few cache lines, and in bands
// of tile rows on several cores (base/band_workers.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::d3d {

// Where the blue, green, red and alpha bytes of a 4-byte source pixel lie;
// alpha -1 where the format has none, and the pixel is then opaque.
struct ChannelOrder {
    int b, g, r, a;
};

constexpr ChannelOrder kBgra{0, 1, 2, 3};

// Whether pixels in `order` are BGRA already (whatever their fourth byte).
inline bool isBgra(const ChannelOrder& order) { return order.b == 0 && order.g == 1 && order.r == 2; }

// `count` pixels in `order`, `step` bytes apart from `from`, into BGRA at
// `to`.
inline void putBgra(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::ptrdiff_t step,
                    const ChannelOrder& order) {
    for (std::size_t i = 0; i < count; ++i, from += step, to += 4) {
        to[0] = from[order.b];
        to[1] = from[order.g];
        to[2] = from[order.r];
        to[3] = order.a >= 0 ? from[order.a] : 0xFF;
    }
}

// Where output pixel (x, y) is read: first + x * alongRow + y * alongColumn
// (byte offsets).
struct PixelWalk {
    const std::uint8_t* first;
    std::ptrdiff_t alongRow;
    std::ptrdiff_t alongColumn;
};

// Fills `width` x `height` output pixels, rows `pitch` bytes apart from
// `to`, in BGRA order from pixels in `order` read along `from`.
void walkPixels(std::uint8_t* to, std::ptrdiff_t pitch, int width, int height, const PixelWalk& from,
                const ChannelOrder& order);

}  // namespace platform::d3d

// An output's buffer as the person sees it. A compositor fills a rotated or
// mirrored output's buffer in the output's own orientation (the monitor's
// scan-out order), so a copied frame is sideways or mirrored until the
// output's wl_output.transform is applied to it; a y-inverted buffer
// (the frame's flags say) holds its rows bottom first besides.
//
// The eight transforms, with the buffer's pixel (bx, by) of a BW × BH
// buffer shown at (x, y):
//
//     normal       x = bx          y = by          flipped      x = BW-1-bx  y = by
//     90           x = BH-1-by     y = bx          flipped-90   x = by       y = bx
//     180          x = BW-1-bx     y = BH-1-by     flipped-180  x = bx       y = BH-1-by
//     270          x = by          y = BW-1-bx     flipped-270  x = BH-1-by  y = BW-1-bx
#pragma once

#include <cstdint>

#include "platform/linux/d3d/frame_copy.h"
#include "platform/linux/d3d/pixel_walk.h"
#include "platform/linux/d3d/texture.h"
#include "platform/win32.h"

namespace platform::wl {

// The size the person sees of a width × height buffer.
void uprightSize(std::int32_t transform, int width, int height, int& uprightWidth, int& uprightHeight);

// Copies rectangle `r` of the buffer (rows `stride` bytes apart from
// `pixels`, in the buffer's stored rows, clipped to it) into `frame` (of the
// upright size) where the person sees it, in BGRA order, and records the
// rows written.
void copyUpright(d3d::Texture& frame, const std::uint8_t* pixels, int stride, int width, int height, const RECT& r,
                 dxgi::ChannelOrder order, bool yInvert, std::int32_t transform);

}  // namespace platform::wl

// The copy of a changed rectangle from a window system's shared buffer into
// a duplication's BGRA frame texture, for the sources whose buffers may hold
// their pixels in another byte order.
#pragma once

#include <cstdint>

#include "platform/linux/d3d/pixel_walk.h"
#include "platform/linux/d3d/texture.h"

namespace platform::dxgi {

using ChannelOrder = d3d::ChannelOrder;

// Copies rectangle `r` of the source (rows `stride` bytes apart from
// `pixels`, already clipped to the frame) into `frame` in BGRA order and
// records what it wrote. A source in BGRA order (whatever its fourth byte)
// is copied as it is, and only its pieces of rows that differ from the
// frame's are copied and recorded, as areas. With `yInvert` the source
// holds the frame's rows bottom first, and `r` is in the source's rows.
void copyIntoFrame(d3d::Texture& frame, const std::uint8_t* pixels, int stride, const RECT& r, ChannelOrder order,
                   bool yInvert);

}  // namespace platform::dxgi

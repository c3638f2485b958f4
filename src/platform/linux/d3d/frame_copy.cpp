#include "platform/linux/d3d/frame_copy.h"

#include <cstring>

namespace platform::dxgi {

void copyIntoFrame(d3d::Texture& frame, const std::uint8_t* pixels, int stride, const RECT& r, ChannelOrder order,
                   bool yInvert) {
    const bool asIs = order.b == 0 && order.g == 1 && order.r == 2;
    const int height = static_cast<int>(frame.height());
    const std::size_t count = static_cast<std::size_t>(r.right - r.left);
    for (LONG y = r.top; y < r.bottom; ++y) {
        int frameRow = yInvert ? height - 1 - static_cast<int>(y) : static_cast<int>(y);
        const std::uint8_t* from = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.left) * 4;
        std::uint8_t* to = frame.unrecordedRow(static_cast<UINT>(frameRow)) + static_cast<std::size_t>(r.left) * 4;
        if (asIs) {
            std::memcpy(to, from, count * 4);
            continue;
        }
        for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
            to[0] = from[order.b];
            to[1] = from[order.g];
            to[2] = from[order.r];
            to[3] = order.a >= 0 ? from[order.a] : 0xFF;
        }
    }
    UINT top = static_cast<UINT>(yInvert ? height - r.bottom : r.top);
    UINT bottom = static_cast<UINT>(yInvert ? height - r.top : r.bottom);
    frame.noteRowsWritten(top, bottom);
}

}  // namespace platform::dxgi

// The changed rectangles a capture source collects for one frame.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win32.h"

namespace platform::dxgi {

// Beyond this many separate rectangles one bounding copy is cheaper than a
// copy (or a round trip) for each; it is also as many as a stream is asked
// to describe.
constexpr std::size_t kMaxDamageRects = 16;

// The smallest rectangle holding all of `rects`, which is not empty.
RECT boundingBox(const std::vector<RECT>& rects);

// More than kMaxDamageRects rectangles become their bounding box.
void limitDamage(std::vector<RECT>& rects);

// `r` cut to a width × height frame; false when nothing of it is left.
bool clipToFrame(RECT& r, int width, int height);

}  // namespace platform::dxgi

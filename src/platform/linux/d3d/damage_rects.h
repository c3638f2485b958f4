// The changed rectangles a capture source collects for one frame.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win32.h"

namespace platform::dxgi {

// Beyond this many separate rectangles a copy (or a round trip) for each
// costs more than copying a little more; it is also as many as a stream is
// asked to describe.
constexpr std::size_t kMaxDamageRects = 16;

// More than kMaxDamageRects rectangles (inside a frame, so never negative)
// are joined, those that touch and then those whose joining adds the least,
// until kMaxDamageRects are left. One bounding box would cover the whole
// screen whenever its corners change, as a clock in one corner and a time
// stamp in the other do.
void limitDamage(std::vector<RECT>& rects);

// `r` cut to a width × height frame; false when nothing of it is left.
bool clipToFrame(RECT& r, int width, int height);

}  // namespace platform::dxgi

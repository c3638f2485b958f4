#include "platform/linux/d3d/damage_rects.h"

#include <algorithm>

namespace platform::dxgi {

RECT boundingBox(const std::vector<RECT>& rects) {
    RECT all = rects.front();
    for (const RECT& r : rects) {
        all.left = std::min(all.left, r.left);
        all.top = std::min(all.top, r.top);
        all.right = std::max(all.right, r.right);
        all.bottom = std::max(all.bottom, r.bottom);
    }
    return all;
}

void limitDamage(std::vector<RECT>& rects) {
    if (rects.size() > kMaxDamageRects) rects.assign(1, boundingBox(rects));
}

bool clipToFrame(RECT& r, int width, int height) {
    r = RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
             std::min<LONG>(r.bottom, height)};
    return r.right > r.left && r.bottom > r.top;
}

}  // namespace platform::dxgi

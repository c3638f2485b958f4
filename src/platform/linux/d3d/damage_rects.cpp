#include "platform/linux/d3d/damage_rects.h"

#include <algorithm>

#include "platform/linux/d3d/texture.h"

namespace platform::dxgi {

void limitDamage(std::vector<RECT>& rects) {
    if (rects.size() <= kMaxDamageRects) return;
    std::vector<d3d::Area> areas;
    areas.reserve(rects.size());
    auto unsignedOf = [](LONG v) { return static_cast<UINT>(std::max<LONG>(v, 0)); };
    for (const RECT& r : rects)
        areas.push_back(d3d::Area{unsignedOf(r.left), unsignedOf(r.top), unsignedOf(r.right), unsignedOf(r.bottom)});
    d3d::mergeAreas(areas, kMaxDamageRects);
    rects.clear();
    for (const d3d::Area& a : areas)
        rects.push_back(RECT{static_cast<LONG>(a.left), static_cast<LONG>(a.top), static_cast<LONG>(a.right),
                             static_cast<LONG>(a.bottom)});
}

bool clipToFrame(RECT& r, int width, int height) {
    r = RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
             std::min<LONG>(r.bottom, height)};
    return r.right > r.left && r.bottom > r.top;
}

}  // namespace platform::dxgi

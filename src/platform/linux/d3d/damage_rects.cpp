#include "platform/linux/d3d/damage_rects.h"

#include "platform/linux/d3d/written_areas.h"

namespace platform::dxgi {

void limitDamage(std::vector<RECT>& rects) {
    if (rects.size() <= kMaxDamageRects) return;
    std::vector<d3d::Area> areas;
    areas.reserve(rects.size());
    for (const RECT& r : rects) areas.push_back(d3d::areaOf(r));
    d3d::mergeAreas(areas, kMaxDamageRects);
    rects.clear();
    for (const d3d::Area& a : areas) rects.push_back(d3d::rectOf(a));
}

bool clipToFrame(RECT& r, int width, int height) {
    r = d3d::intersection(r, RECT{0, 0, width, height});
    return !d3d::isEmpty(r);
}

}  // namespace platform::dxgi

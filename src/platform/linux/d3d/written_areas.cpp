#include "platform/linux/d3d/written_areas.h"

#include <algorithm>
#include <utility>

namespace platform::d3d {

namespace {

bool touch(const Area& a, const Area& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

std::uint64_t pixelsOf(const Area& a) {
    return static_cast<std::uint64_t>(a.right - a.left) * static_cast<std::uint64_t>(a.bottom - a.top);
}

// Joins every pair that touches, again until none does (a joined area may
// reach further ones).
void joinTouching(std::vector<Area>& areas) {
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < areas.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j)
                if (touch(areas[i], areas[j])) {
                    areas[i] = areaAround(areas[i], areas[j]);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
    }
}

}  // namespace

bool isEmpty(const Area& a) { return a.right <= a.left || a.bottom <= a.top; }

Area areaAround(const Area& a, const Area& b) {
    return Area{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

std::uint64_t pixelsIn(const std::vector<Area>& areas) {
    std::uint64_t pixels = 0;
    for (const Area& a : areas)
        if (!isEmpty(a)) pixels += pixelsOf(a);
    return pixels;
}

void mergeAreas(std::vector<Area>& areas, std::size_t most) {
    std::erase_if(areas, [](const Area& a) { return isEmpty(a); });
    joinTouching(areas);
    while (areas.size() > std::max<std::size_t>(most, 1)) {
        std::size_t bestI = 0, bestJ = 1;
        std::uint64_t bestAdded = UINT64_MAX;
        for (std::size_t i = 0; i < areas.size(); ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const std::uint64_t joined = pixelsOf(areaAround(areas[i], areas[j]));
                const std::uint64_t apart = pixelsOf(areas[i]) + pixelsOf(areas[j]);
                const std::uint64_t added = joined > apart ? joined - apart : 0;
                if (added < bestAdded) {
                    bestAdded = added;
                    bestI = i;
                    bestJ = j;
                }
            }
        areas[bestI] = areaAround(areas[bestI], areas[bestJ]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(bestJ));
        joinTouching(areas);
    }
    std::sort(areas.begin(), areas.end(),
              [](const Area& a, const Area& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
}

void spanColumns(std::vector<Area>& areas, UINT left, UINT right) {
    std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.top < b.top; });
    std::size_t kept = 0;
    for (const Area& a : areas) {
        if (a.bottom <= a.top) continue;
        if (kept > 0 && a.top <= areas[kept - 1].bottom)
            areas[kept - 1].bottom = std::max(areas[kept - 1].bottom, a.bottom);
        else
            areas[kept++] = Area{left, a.top, right, a.bottom};
    }
    areas.resize(kept);
}

void splitAreas(const std::vector<Area>& areas, int parts, int part, UINT align, std::vector<Area>& out) {
    out.clear();
    const std::uint64_t total = pixelsIn(areas);
    if (total == 0 || parts < 1) return;
    if (align == 0) align = 1;
    // Each step of `align` rows goes to the part its first pixel falls in,
    // so the parts follow one another through the areas without a gap.
    std::uint64_t passed = 0;
    for (const Area& a : areas) {
        if (isEmpty(a)) continue;
        const std::uint64_t width = a.right - a.left;
        UINT runTop = 0;
        bool inRun = false;
        for (UINT y = a.top; y < a.bottom; y += align) {
            const std::uint64_t at = passed + (y - a.top) * width;
            const bool mine = static_cast<int>(at * static_cast<std::uint64_t>(parts) / total) == part;
            if (mine && !inRun) {
                runTop = y;
                inRun = true;
            } else if (!mine && inRun) {
                out.push_back(Area{a.left, runTop, a.right, y});
                inRun = false;
            }
        }
        if (inRun) out.push_back(Area{a.left, runTop, a.right, a.bottom});
        passed += pixelsOf(a);
    }
}

void AreaSweep::add(UINT row, UINT left, UINT right) {
    const Area run{left, row, right, row + 1};
    for (Area& a : areas_) {
        const bool below = row >= a.bottom && row <= a.bottom + joinGap_;
        const bool above = row + 1 <= a.top && row + 1 + joinGap_ >= a.top;
        if ((below || above) && left <= a.right && a.left <= right) {
            a = areaAround(a, run);
            return;
        }
    }
    if (areas_.size() < mostOpen_) {
        areas_.push_back(run);
        return;
    }
    Area all = run;
    for (const Area& a : areas_) all = areaAround(all, a);
    areas_.assign(1, all);
}

std::vector<Area> uncovered(const std::vector<Area>& areas, const std::vector<Area>& covers) {
    std::vector<Area> left;
    for (const Area& a : areas) {
        // Between two neighbouring edges of covers, the same covers cross
        // every row: each such band of the area is cut the same way.
        std::vector<UINT> edges{a.top, a.bottom};
        for (const Area& c : covers)
            for (UINT y : {c.top, c.bottom})
                if (y > a.top && y < a.bottom) edges.push_back(y);
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            const UINT top = edges[i], bottom = edges[i + 1];
            std::vector<std::pair<UINT, UINT>> spans;  // columns the covers cover on these rows
            for (const Area& c : covers)
                if (c.top <= top && c.bottom >= bottom && c.right > c.left) spans.emplace_back(c.left, c.right);
            std::sort(spans.begin(), spans.end());
            UINT x = a.left;
            for (const auto& [from, to] : spans) {
                if (from > x) left.push_back(Area{x, top, std::min(from, a.right), bottom});
                x = std::max(x, to);
                if (x >= a.right) break;
            }
            if (x < a.right) left.push_back(Area{x, top, a.right, bottom});
        }
    }
    std::sort(left.begin(), left.end(), [](const Area& a, const Area& b) {
        return a.left != b.left ? a.left < b.left : a.right != b.right ? a.right < b.right : a.top < b.top;
    });
    std::vector<Area> joined;
    for (const Area& a : left) {
        Area* last = joined.empty() ? nullptr : &joined.back();
        if (last != nullptr && last->left == a.left && last->right == a.right && last->bottom == a.top)
            last->bottom = a.bottom;
        else
            joined.push_back(a);
    }
    return joined;
}

void macroblocksTouched(const std::vector<Area>& areas, UINT lumaRows, UINT columns, UINT blockRows,
                        std::vector<std::uint8_t>& perBlock, std::vector<std::uint8_t>& perRow) {
    perBlock.assign(static_cast<std::size_t>(columns) * blockRows, 0);
    perRow.assign(blockRows, 0);
    if (columns == 0) return;
    for (const Area& area : areas) {
        if (area.right <= area.left) continue;
        const UINT first = area.left / 16, last = std::min((area.right - 1) / 16, columns - 1);
        if (first > last) continue;
        // Luma rows first, then the chroma rows, half as many per macroblock.
        for (UINT y = area.top; y < area.bottom;) {
            const bool chroma = y >= lumaRows;
            const UINT mbY = chroma ? (y - lumaRows) / 8 : y / 16;
            if (mbY < blockRows) {
                perRow[mbY] = 1;
                std::fill_n(perBlock.begin() + static_cast<std::ptrdiff_t>(mbY * columns + first), last - first + 1, 1);
            }
            y = chroma ? lumaRows + (mbY + 1) * 8 : std::min((mbY + 1) * 16, lumaRows);
        }
    }
}

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersection(const RECT& r, const RECT& bounds) {
    const RECT shared{std::max(r.left, bounds.left), std::max(r.top, bounds.top), std::min(r.right, bounds.right),
                      std::min(r.bottom, bounds.bottom)};
    return isEmpty(shared) ? RECT{0, 0, 0, 0} : shared;
}

Area areaOf(const RECT& r) {
    auto unsignedOf = [](LONG v) { return static_cast<UINT>(std::max<LONG>(v, 0)); };
    return Area{unsignedOf(r.left), unsignedOf(r.top), unsignedOf(r.right), unsignedOf(r.bottom)};
}

RECT rectOf(const Area& a) {
    return RECT{static_cast<LONG>(a.left), static_cast<LONG>(a.top), static_cast<LONG>(a.right),
                static_cast<LONG>(a.bottom)};
}

void WrittenAreas::setBounds(UINT columns, UINT rows, UINT planeBorder) {
    columns_ = columns;
    rows_ = rows;
    planeBorder_ = std::min(planeBorder, rows);
}

std::uint64_t WrittenAreas::nextRecordedVersionLocked() {
    for (;;) {
        std::uint64_t seen = version_.load();
        // A write that was not recorded came in between: what the history
        // says no longer covers every change.
        if (seen != recordedVersion_) {
            history_.clear();
            historyFrom_ = seen;
            recordedVersion_ = seen;
        }
        if (version_.compare_exchange_strong(seen, seen + 1)) {
            recordedVersion_ = seen + 1;
            return seen + 1;
        }
    }
}

void WrittenAreas::recordLocked(std::uint64_t version, const Area& area) {
    // A long history is worth no more than a whole copy.
    constexpr std::size_t kMostRecorded = 64;
    history_.push_back(Written{version, Area{std::min(area.left, columns_), std::min(area.top, rows_),
                                             std::min(area.right, columns_), std::min(area.bottom, rows_)}});
    while (history_.size() > kMostRecorded) {
        historyFrom_ = history_.front().version;
        history_.pop_front();
    }
}

std::uint64_t WrittenAreas::note(const Area& area) {
    std::lock_guard<std::mutex> hold(lock_);
    const std::uint64_t version = nextRecordedVersionLocked();
    recordLocked(version, area);
    return version;
}

std::uint64_t WrittenAreas::note(const std::vector<Area>& areas) {
    std::lock_guard<std::mutex> hold(lock_);
    const std::uint64_t version = nextRecordedVersionLocked();
    for (const Area& area : areas) recordLocked(version, area);
    return version;
}

bool WrittenAreas::since(std::uint64_t version, std::vector<Area>& areas) const {
    areas.clear();
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (version_.load() != recordedVersion_ || version < historyFrom_) return false;
        for (const Written& w : history_)
            if (w.version > version) areas.push_back(w.area);
    }
    mergeWithinPlanes(areas);
    return true;
}

void WrittenAreas::mergeWithinPlanes(std::vector<Area>& areas) const {
    for (Area& a : areas) {
        a.right = std::min(a.right, columns_);
        a.bottom = std::min(a.bottom, rows_);
    }
    if (planeBorder_ >= rows_) {
        mergeAreas(areas);
        return;
    }
    // An area joined across the border would cover most of both planes'
    // macroblocks for readers that map each plane onto the picture.
    const UINT border = planeBorder_;
    std::vector<Area> second;
    for (Area& a : areas) {
        if (a.bottom <= border) continue;
        if (a.top < border) {
            second.push_back(Area{a.left, border, a.right, a.bottom});
            a.bottom = border;
        } else {
            second.push_back(a);
            a.bottom = a.top;  // empty: mergeAreas drops it
        }
    }
    mergeAreas(areas);
    mergeAreas(second);
    areas.insert(areas.end(), second.begin(), second.end());
}

}  // namespace platform::d3d

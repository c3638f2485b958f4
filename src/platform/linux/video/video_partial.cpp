#include "platform/linux/video/video_partial.h"

#include <algorithm>

namespace platform::video {

namespace {

using d3d::Area;

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool sameCoefficients(const Coefficients& a, const Coefficients& b) {
    return a.yB == b.yB && a.yG == b.yG && a.yR == b.yR && a.yAdd == b.yAdd && a.uB == b.uB && a.uG == b.uG &&
           a.uR == b.uR && a.vB == b.vB && a.vG == b.vG && a.vR == b.vR && a.cAdd == b.cAdd;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Output rows [top, bottom) widened to whole row pairs and kept inside the
// target, which has even edges, across the whole target.
void addPairs(const RECT& target, std::int64_t top, std::int64_t bottom, std::vector<Area>& out) {
    top = std::max<std::int64_t>(top, target.top);
    bottom = std::min<std::int64_t>(bottom, target.bottom);
    if (top >= bottom) return;
    top &= ~std::int64_t{1};
    bottom += bottom & 1;
    out.push_back(Area{static_cast<UINT>(target.left), static_cast<UINT>(top), static_cast<UINT>(target.right),
                       static_cast<UINT>(bottom)});
}

// The output rows, in even-aligned pairs across the target rectangle,
// whose pixels are computed from the input rows that `inputRows` span
// (sorted, apart) under a plan that scales or turns; appended to `out`.
void outputRowsFor(const BlitPlan& plan, const std::vector<Area>& inputRows, std::vector<Area>& out) {
    if (!plan.drawStream) return;
    const RECT& s = plan.source;
    const RECT& d = plan.dest;
    const std::int64_t sourceHeight = s.bottom - s.top, destHeight = d.bottom - d.top;
    if (sourceHeight <= 0 || destHeight <= 0) return;
    // Rows outside the destination rectangle hold the background, whatever
    // the input says.
    RECT drawn = plan.target;
    drawn.top = std::max(drawn.top, d.top);
    drawn.bottom = std::min(drawn.bottom, d.bottom);
    for (const Area& band : inputRows) {
        if (plan.quarterTurns != 0) {
            // A turned picture spreads any source row over the whole height
            // (a column) or mirrors it; every drawn row is converted again.
            if (std::max<std::int64_t>(band.top, s.top) < std::min<std::int64_t>(band.bottom, s.bottom)) {
                addPairs(plan.target, drawn.top, drawn.bottom, out);
                return;
            }
            continue;
        }
        const std::int64_t a = std::max<std::int64_t>(band.top, s.top) - s.top;
        const std::int64_t b = std::min<std::int64_t>(band.bottom, s.bottom) - s.top;
        if (a >= b) continue;
        std::int64_t top = a, bottom = b;
        if (sourceHeight != destHeight) {
            // An output row blends the two source rows around its sampling
            // position; a row or two of margin each side covers the rounding
            // of that position and the edge rows repeated beyond the source.
            top = floorDiv((a - 1) * destHeight, sourceHeight) - 1;
            bottom = ((b + 1) * destHeight + sourceHeight - 1) / sourceHeight + 1;
        }
        top = std::max<std::int64_t>(top + d.top, drawn.top);
        bottom = std::min<std::int64_t>(bottom + d.top, drawn.bottom);
        addPairs(plan.target, top, bottom, out);
    }
}

}  // namespace

void outputAreasFor(const BlitPlan& plan, const std::vector<d3d::Area>& inputAreas, std::vector<d3d::Area>& out) {
    if (!plan.drawStream) return;
    const RECT& s = plan.source;
    const RECT& d = plan.dest;
    const bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    if (!sameSize || plan.quarterTurns != 0) {
        std::vector<Area> rows = inputAreas;
        d3d::spanColumns(rows, 0, 0);
        outputRowsFor(plan, rows, out);
        return;
    }
    // Only the part inside the destination is drawn from the input.
    const std::int64_t left = std::max(plan.target.left, d.left), right = std::min(plan.target.right, d.right);
    const std::int64_t top = std::max(plan.target.top, d.top), bottom = std::min(plan.target.bottom, d.bottom);
    for (const d3d::Area& a : inputAreas) {
        std::int64_t l = std::max<std::int64_t>(a.left, s.left) - s.left + d.left;
        std::int64_t r = std::min<std::int64_t>(a.right, s.right) - s.left + d.left;
        std::int64_t t = std::max<std::int64_t>(a.top, s.top) - s.top + d.top;
        std::int64_t b = std::min<std::int64_t>(a.bottom, s.bottom) - s.top + d.top;
        l = std::max(l, left);
        r = std::min(r, right);
        t = std::max(t, top);
        b = std::min(b, bottom);
        if (l >= r || t >= b) continue;
        // Widened to the 2 x 2 pixels of a chroma sample, and by the sample
        // right of the area, which weighs in the area's last column; the
        // target has even edges, so it keeps the area inside.
        l &= ~std::int64_t{1};
        t &= ~std::int64_t{1};
        r = std::min<std::int64_t>((r + 2) & ~std::int64_t{1}, plan.target.right);
        b += b & 1;
        out.push_back(
            d3d::Area{static_cast<UINT>(l), static_cast<UINT>(t), static_cast<UINT>(r), static_cast<UINT>(b)});
    }
}

bool samePlan(const BlitPlan& a, const BlitPlan& b) {
    return sameRect(a.source, b.source) && sameRect(a.dest, b.dest) && sameRect(a.target, b.target) &&
           a.quarterTurns == b.quarterTurns && a.drawStream == b.drawStream && a.background.b == b.background.b &&
           a.background.g == b.background.g && a.background.r == b.background.r && a.background.a == b.background.a &&
           sameCoefficients(a.coefficients, b.coefficients);
}

bool ConversionMemory::areasToConvert(const d3d::Texture* input, const d3d::Texture& output, const BlitPlan& plan,
                                      std::vector<d3d::Area>& areas) {
    areas.clear();
    std::vector<Area>& rows = rows_;
    rows.clear();
    auto found = std::find_if(conversions_.begin(), conversions_.end(),
                              [&](const Conversion& c) { return c.output == output.id(); });
    if (found == conversions_.end()) return false;
    const std::uint64_t inputId = input != nullptr ? input->id() : 0;
    if (found->input != inputId || !samePlan(found->plan, plan)) return false;
    if (input != nullptr) {
        if (!input->areasWrittenSince(found->inputVersion, inputAreas_)) return false;
        outputAreasFor(plan, inputAreas_, areas);
    }
    // Rows someone else wrote into the output since are converted again
    // too, across the whole target: that is rare.
    if (!output.areasWrittenSince(found->outputVersion, scratch_)) return false;
    d3d::spanColumns(scratch_, 0, 0);
    const UINT height = output.height();
    for (const Area& band : scratch_) {
        std::int64_t top = band.top, bottom = band.bottom;
        if (band.top >= height) {
            // A chroma row covers two luma rows.
            top = 2 * (static_cast<std::int64_t>(band.top) - height);
            bottom = 2 * (static_cast<std::int64_t>(band.bottom) - height);
        } else if (band.bottom > height) {
            bottom = height;
            addPairs(plan.target, 0, 2 * (static_cast<std::int64_t>(band.bottom) - height), rows);
        }
        addPairs(plan.target, top, bottom, rows);
    }
    areas.insert(areas.end(), rows.begin(), rows.end());
    d3d::mergeAreas(areas);
    return true;
}

void ConversionMemory::remember(const d3d::Texture* input, std::uint64_t inputVersion, const d3d::Texture& output,
                                std::uint64_t outputVersion, const BlitPlan& plan) {
    Conversion c{output.id(), outputVersion, input != nullptr ? input->id() : 0, inputVersion, plan};
    auto found = std::find_if(conversions_.begin(), conversions_.end(),
                              [&](const Conversion& e) { return e.output == c.output; });
    if (found != conversions_.end()) {
        *found = c;
        return;
    }
    // Textures that are gone leave entries behind; a few more than a
    // program converts into (a readback target, or a short ring of
    // pictures) is plenty.
    constexpr std::size_t kMostRemembered = 8;
    if (conversions_.size() >= kMostRemembered) conversions_.erase(conversions_.begin());
    conversions_.push_back(c);
}

}  // namespace platform::video

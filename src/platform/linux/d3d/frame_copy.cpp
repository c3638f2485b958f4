#include "platform/linux/d3d/frame_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/linux/base/band_workers.h"

namespace platform::dxgi {

namespace {

// Pixels compared, and copied when they differ, as one piece of a row: the
// changed places of a row that a compositor called damaged whole (a window
// here, a clock there) stay apart, at little more than a plain compare.
constexpr std::size_t kTile = 64;
// Rows this close count as one area (the rows between as written too): the
// texture's record of writes is short, and a record that overflows makes
// the next copy whole.
constexpr UINT kJoinGap = 15;
// Areas one band may grow before it counts as one, and areas recorded.
constexpr std::size_t kMostOpen = 8;
constexpr std::size_t kMostAreas = 16;

// Copies the pieces of one row that differ from the frame's; the runs of
// them go to `sweep`.
void copyChangedPieces(const std::uint8_t* source, std::uint8_t* target, std::size_t count, UINT frameRow, UINT left,
                       d3d::AreaSweep& sweep) {
    std::size_t runStart = count;  // none
    for (std::size_t x = 0; x < count; x += kTile) {
        const std::size_t bytes = std::min(kTile, count - x) * 4;
        if (std::memcmp(target + 4 * x, source + 4 * x, bytes) != 0) {
            std::memcpy(target + 4 * x, source + 4 * x, bytes);
            if (runStart == count) runStart = x;
        } else if (runStart != count) {
            sweep.add(frameRow, left + static_cast<UINT>(runStart), left + static_cast<UINT>(x));
            runStart = count;
        }
    }
    if (runStart != count) sweep.add(frameRow, left + static_cast<UINT>(runStart), left + static_cast<UINT>(count));
}

}  // namespace

void copyIntoFrame(d3d::Texture& frame, const std::uint8_t* pixels, int stride, const RECT& r, ChannelOrder order,
                   bool yInvert) {
    const bool asIs = d3d::isBgra(order);
    const int height = static_cast<int>(frame.height());
    const std::size_t count = static_cast<std::size_t>(r.right - r.left);
    const UINT rows = static_cast<UINT>(r.bottom - r.top);
    if (rows == 0 || count == 0) return;
    const UINT left = static_cast<UINT>(r.left);
    // Compositors may call the whole screen damaged when one window changed
    // (sway does for an Xwayland window); the frame still holds the last
    // image, so pixels that are the same as there are left alone and not
    // recorded, and the copies and the conversion after it stay partial. The
    // compare reads what the copy reads anyway, and goes in bands.
    const int parts = base::bandsFor(rows, 128);
    std::vector<d3d::AreaSweep> written(static_cast<std::size_t>(parts), d3d::AreaSweep(kJoinGap, kMostOpen));
    base::runInBands(parts, [&](int part) {
        unsigned from = 0, to = 0;
        base::bandOf(0, rows, parts, part, 1, from, to);
        for (LONG y = r.top + static_cast<LONG>(from); y < r.top + static_cast<LONG>(to); ++y) {
            const UINT frameRow = static_cast<UINT>(yInvert ? height - 1 - static_cast<int>(y) : static_cast<int>(y));
            const std::uint8_t* source =
                pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.left) * 4;
            std::uint8_t* target = frame.unrecordedRow(frameRow) + static_cast<std::size_t>(r.left) * 4;
            if (asIs) {
                // Most rows are the same: one compare of the row says so.
                if (std::memcmp(target, source, count * 4) == 0) continue;
                copyChangedPieces(source, target, count, frameRow, left, written[static_cast<std::size_t>(part)]);
                continue;
            }
            d3d::putBgra(target, source, count, 4, order);
            written[static_cast<std::size_t>(part)].add(frameRow, left, left + static_cast<UINT>(count));
        }
    });
    std::vector<d3d::Area> areas;
    for (const d3d::AreaSweep& sweep : written) areas.insert(areas.end(), sweep.areas().begin(), sweep.areas().end());
    d3d::mergeAreas(areas, kMostAreas);
    for (const d3d::Area& area : areas) frame.noteWritten(area);
}

}  // namespace platform::dxgi

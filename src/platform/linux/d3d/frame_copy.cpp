#include "platform/linux/d3d/frame_copy.h"

#include <cstring>
#include <vector>

#include "platform/linux/base/band_workers.h"

namespace platform::dxgi {

namespace {

// Appends frame row `row` to `bands`, joining it to the last band when they touch.
void addRow(std::vector<d3d::RowBand>& bands, UINT row) {
    if (!bands.empty() && bands.back().bottom == row) {
        ++bands.back().bottom;
        return;
    }
    if (!bands.empty() && bands.back().top == row + 1) {
        --bands.back().top;
        return;
    }
    bands.push_back(d3d::RowBand{row, row + 1});
}

}  // namespace

void copyIntoFrame(d3d::Texture& frame, const std::uint8_t* pixels, int stride, const RECT& r, ChannelOrder order,
                   bool yInvert) {
    const bool asIs = order.b == 0 && order.g == 1 && order.r == 2;
    const int height = static_cast<int>(frame.height());
    const std::size_t count = static_cast<std::size_t>(r.right - r.left);
    const UINT rows = static_cast<UINT>(r.bottom - r.top);
    if (rows == 0 || count == 0) return;
    // Compositors may call the whole screen damaged when one window changed
    // (sway does for an Xwayland window); the frame still holds the last
    // image, so a row that is the same as there is left alone and not
    // recorded, and the copies and the conversion after it stay partial. The
    // compare reads what the copy reads anyway, and goes in bands.
    const int parts = base::bandsFor(rows, 128);
    std::vector<d3d::RowBand> written[base::kMostBands];
    base::runInBands(parts, [&](int part) {
        unsigned from = 0, to = 0;
        base::bandOf(0, rows, parts, part, 1, from, to);
        for (LONG y = r.top + static_cast<LONG>(from); y < r.top + static_cast<LONG>(to); ++y) {
            const UINT frameRow = static_cast<UINT>(yInvert ? height - 1 - static_cast<int>(y) : static_cast<int>(y));
            const std::uint8_t* source =
                pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.left) * 4;
            std::uint8_t* target = frame.unrecordedRow(frameRow) + static_cast<std::size_t>(r.left) * 4;
            if (asIs) {
                if (std::memcmp(target, source, count * 4) == 0) continue;
                std::memcpy(target, source, count * 4);
                addRow(written[part], frameRow);
                continue;
            }
            for (std::size_t i = 0; i < count; ++i, source += 4, target += 4) {
                target[0] = source[order.b];
                target[1] = source[order.g];
                target[2] = source[order.r];
                target[3] = order.a >= 0 ? source[order.a] : 0xFF;
            }
            addRow(written[part], frameRow);
        }
    });
    // Bands a few rows apart are recorded as one, and many as their bounding
    // band: the texture's record of writes is short, and a record that
    // overflows makes the next copy whole.
    std::vector<d3d::RowBand> bands;
    for (int part = 0; part < parts; ++part) bands.insert(bands.end(), written[part].begin(), written[part].end());
    constexpr UINT kJoinGap = 15;
    constexpr std::size_t kMostBands = 16;
    d3d::mergeRowBands(bands, kJoinGap);
    if (bands.size() > kMostBands) bands.assign(1, d3d::RowBand{bands.front().top, bands.back().bottom});
    for (const d3d::RowBand& band : bands) frame.noteRowsWritten(band.top, band.bottom);
}

}  // namespace platform::dxgi

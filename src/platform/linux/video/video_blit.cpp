#include "platform/linux/video/video_blit.h"

#include <algorithm>
#include <cstring>

namespace platform::video {

std::int64_t samplePosition(std::int64_t d, std::int64_t sourceSize, std::int64_t destSize) {
    return ((2 * d + 1) * sourceSize * 65536) / (2 * destSize) - 32768;
}

namespace {

// Splits a sampling position into a source index (inside 0..size-1) and a
// weight towards the next pixel in 1/`unit`, rounded to nearest. Outside
// the source the edge pixel is repeated.
void tap(std::int64_t position, int size, int unit, int* index, int* weight) {
    if (position <= 0) {
        *index = 0;
        *weight = 0;
        return;
    }
    int i = static_cast<int>(position >> 16);
    const int shift = unit == 256 ? 8 : 1;
    int w = static_cast<int>(((position & 0xFFFF) + (1 << (shift - 1))) >> shift);
    if (w == unit) {
        ++i;
        w = 0;
    }
    if (i >= size - 1) {
        i = size - 1;
        w = 0;
    }
    *index = i;
    *weight = w;
}

}  // namespace

const std::int16_t* Blitter::scaledRow(const BgraSurface& input, int sourceRow) {
    for (int slot = 0; slot < 2; ++slot) {
        if (scaledSource_[slot] == sourceRow) {
            scaledNext_ = 1 - slot;
            return scaled_[slot].data();
        }
    }
    const int slot = scaledNext_;
    scaledNext_ = 1 - slot;
    scaledSource_[slot] = sourceRow;
    HorizontalTaps taps{idx0_.data(), idx1_.data(), w_.data(), scaledCount_, input.width};
    kernels_->scaleRow(input.pixels + static_cast<std::size_t>(sourceRow) * input.pitch, taps, scaled_[slot].data());
    return scaled_[slot].data();
}

void Blitter::convertRows(const Nv12Surface& output, const BlitPlan& plan, int y, const std::uint8_t* row0,
                          const std::uint8_t* row1, bool leftNeighbour) {
    const int left = plan.target.left;
    RowPair rows{row0,
                 row1,
                 output.luma + static_cast<std::size_t>(y) * output.pitch + left,
                 output.luma + static_cast<std::size_t>(y + 1) * output.pitch + left,
                 output.chroma + static_cast<std::size_t>(y / 2) * output.pitch + left,
                 static_cast<int>(plan.target.right - left),
                 leftNeighbour};
    kernels_->rowPair(rows, plan.coefficients);
}

void Blitter::run(const BgraSurface& input, const Nv12Surface& output, const BlitPlan& plan, LONG pictureLeft) {
    kernels_ = &activeKernels();
    const RECT& t = plan.target;
    const int targetWidth = t.right - t.left;
    if (targetWidth <= 0 || t.bottom <= t.top) return;

    // Every row below has one pixel in front of column 0 of the target.
    const std::size_t rowBytes = static_cast<std::size_t>(targetWidth + 1) * 4;
    background_.resize(rowBytes);
    for (int x = 0; x <= targetWidth; ++x)
        std::memcpy(&background_[4 * static_cast<std::size_t>(x)], &plan.background, 4);
    const std::uint8_t* backgroundRow = background_.data() + 4;
    const bool neighbour = t.left > pictureLeft;

    // The part of the destination rectangle that is drawn.
    const RECT& d = plan.dest;
    const int left = std::max(d.left, t.left), right = std::min(d.right, t.right);
    const int top = std::max(d.top, t.top), bottom = std::min(d.bottom, t.bottom);
    if (!plan.drawStream || left >= right || top >= bottom) {
        // A piece here lies left of the destination or in rows outside it:
        // the column before it holds the background too.
        for (int y = t.top; y < t.bottom; y += 2) convertRows(output, plan, y, backgroundRow, backgroundRow, neighbour);
        return;
    }

    const RECT& s = plan.source;
    const int sourceWidth = s.right - s.left, sourceHeight = s.bottom - s.top;
    const int destWidth = d.right - d.left, destHeight = d.bottom - d.top;
    const bool sameSize = sourceWidth == destWidth && sourceHeight == destHeight;
    // The column before the piece is part of the source when the piece
    // starts inside the destination.
    const bool sourceBefore = neighbour && sameSize && t.left > d.left;
    const bool fullWidth = left == t.left && right == t.right;
    // Rows drawn only in part keep the background around the picture; it
    // is written once here, and each row then fills only its middle.
    for (auto& row : composed_) row.assign(background_.begin(), background_.end());
    const std::size_t drawnOffset = static_cast<std::size_t>(left - t.left) * 4;
    const std::size_t drawnValues = static_cast<std::size_t>(right - left) * 4;

    if (!sameSize) {
        scaledCount_ = right - left;
        idx0_.resize(scaledCount_);
        idx1_.resize(scaledCount_);
        w_.resize(scaledCount_);
        for (int x = left; x < right; ++x) {
            int index, weight;
            tap(samplePosition(x - d.left, sourceWidth, destWidth), sourceWidth, 256, &index, &weight);
            const int i = x - left;
            idx0_[i] = s.left + index;
            idx1_[i] = s.left + std::min(index + 1, sourceWidth - 1);
            w_[i] = static_cast<std::int16_t>(weight);
        }
        for (auto& row : scaled_) row.resize(4 * static_cast<std::size_t>(scaledCount_));
        scaledSource_[0] = scaledSource_[1] = -1;
        scaledNext_ = 0;
    }

    auto rowFor = [&](int y, int slot) -> const std::uint8_t* {
        if (y < top || y >= bottom) return backgroundRow;
        std::uint8_t* composed = composed_[slot].data() + 4;
        if (sameSize) {
            const std::uint8_t* source = input.pixels + static_cast<std::size_t>(s.top + y - d.top) * input.pitch +
                                         static_cast<std::size_t>(s.left + left - d.left) * 4;
            // The source row itself has the column before the piece in front.
            if (fullWidth && (!neighbour || sourceBefore)) return source;
            std::memcpy(composed + drawnOffset, source, drawnValues);
            if (sourceBefore) std::memcpy(composed - 4, source - 4, 4);
            return composed;
        }
        int index, weight;
        tap(samplePosition(y - d.top, sourceHeight, destHeight), sourceHeight, 32768, &index, &weight);
        const std::int16_t* a = scaledRow(input, s.top + index);
        const std::int16_t* b = weight == 0 ? a : scaledRow(input, s.top + std::min(index + 1, sourceHeight - 1));
        kernels_->blendRows(a, b, weight, static_cast<int>(drawnValues), composed + drawnOffset);
        return composed;
    };

    // Each row pair y, y + 1, in order.
    for (int y = t.top; y < t.bottom; y += 2) {
        const std::uint8_t* row0 = rowFor(y, 0);
        const std::uint8_t* row1 = rowFor(y + 1, 1);
        convertRows(output, plan, y, row0, row1, neighbour);
    }
}

}  // namespace platform::video

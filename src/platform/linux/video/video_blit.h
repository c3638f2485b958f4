// One blit of the software video processor: a BGRA surface, through the
// source and destination rectangles, into the target rectangle of an NV12
// surface, with the background colour around the destination rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"
#include "platform/linux/video/video_color.h"
#include "platform/linux/video/video_kernels.h"

namespace platform::video {

struct BgraSurface {
    const std::uint8_t* pixels;
    std::uint32_t pitch;
    int width, height;
};

struct Nv12Surface {
    std::uint8_t* luma;
    std::uint8_t* chroma;  // interleaved Cb/Cr rows, one per two luma rows
    std::uint32_t pitch;
    int width, height;  // both even
};

// What the rectangles mean once they have been checked:
//   source: inside the input surface, not empty;
//   target: inside the output surface, even edges (may be empty);
//   dest:   anywhere, even empty; the source rectangle, turned clockwise
//           by `quarterTurns`, is scaled onto it and only its part inside
//           the target is drawn.
// The blitter itself draws unrotated plans; the video context turns the
// source beforehand.
struct BlitPlan {
    RECT source;
    RECT dest;
    RECT target;
    int quarterTurns;
    bool drawStream;  // false: the whole target gets the background
    Bgra background;
    Coefficients coefficients;
};

// Keeps the scratch rows between blits, so that the per-picture work
// allocates nothing once the sizes have settled.
class Blitter {
public:
    // Converts the target rectangle. It may be a piece of a wider
    // conversion whose target starts at column `pictureLeft`: the piece's
    // first chroma sample then weighs in the column before it, as in the
    // whole conversion. A piece that starts right of `pictureLeft` must come
    // from an unscaled plan and must not start right of the destination
    // rectangle (as the video context cuts them: around changed input).
    void run(const BgraSurface& input, const Nv12Surface& output, const BlitPlan& plan, LONG pictureLeft);

private:
    void convertRows(const Nv12Surface& output, const BlitPlan& plan, int y, const std::uint8_t* row0,
                     const std::uint8_t* row1, bool leftNeighbour);
    const std::int16_t* scaledRow(const BgraSurface& input, int sourceRow);

    const Kernels* kernels_ = nullptr;
    // Target-wide BGRA rows, each with one pixel in front for the column
    // before a piece.
    std::vector<std::uint8_t> composed_[2];
    std::vector<std::uint8_t> background_;  // one such row of it
    // Horizontal taps and the two most recent horizontally scaled rows.
    std::vector<std::int32_t> idx0_, idx1_;
    std::vector<std::int16_t> w_;
    std::vector<std::int16_t> scaled_[2];
    int scaledSource_[2] = {-1, -1};
    int scaledNext_ = 0;
    int scaledCount_ = 0;
};

// The sampling position, in 1/65536 of a source pixel, of output pixel `d`
// (0-based inside the destination) when `sourceSize` pixels are spread over
// `destSize`: pixel centres line up, (d + 0.5) * source / dest - 0.5.
std::int64_t samplePosition(std::int64_t d, std::int64_t sourceSize, std::int64_t destSize);

}  // namespace platform::video

// The inner loops of the software video processor. Each has a plain C++
// version that defines its exact result and, where the processor runs it for
// every pixel, a vectorised twin that must give the same bytes; tests compare
// the two on desktop-like and adversarial rows.
#pragma once

#include <cstdint>

#include "platform/linux/video/video_color.h"

namespace platform::video {

// Two rows of BGRA pixels of one picture turned into two rows of luma and
// the row of interleaved Cb/Cr between them. `width` is even and at least 2;
// column 0 is the left edge of the picture (chroma repeats it leftwards).
struct RowPair {
    const std::uint8_t* rgb0;
    const std::uint8_t* rgb1;
    std::uint8_t* y0;
    std::uint8_t* y1;
    std::uint8_t* uv;
    int width;
    // The pair is a piece of wider rows: the pixel before column 0 of both
    // rows is the picture's and weighs in the first chroma sample, which at
    // the picture's own left edge repeats column 0 instead.
    bool leftNeighbour = false;
};

// Columns [from, to) of a row pair; both even.
void rowPairScalar(const RowPair& rows, const Coefficients& k, int from, int to);

// One source row scaled horizontally: for each output pixel i, each channel
// is (s[idx0[i]] * (256 - w[i]) + s[idx1[i]] * w[i] + 1) >> 1, a value of
// 128 per code value, stored as four int16 in B, G, R, A order. The taps
// run left to right: idx0 never decreases, and idx1 is idx0 + 1 except at
// the right edge, where both are the last pixel.
struct HorizontalTaps {
    const std::int32_t* idx0;  // source pixel indices
    const std::int32_t* idx1;
    const std::int16_t* w;  // 0..256, one per output pixel
    int count;
    int sourcePixels;  // pixels in the source row: no index reaches past it
};
void scaleRowScalar(const std::uint8_t* source, const HorizontalTaps& taps, std::int16_t* out);

// Two horizontally scaled rows blended vertically with weight f (0..32767,
// of 32768) towards b and rounded to 8 bits: `values` int16 in, as many
// bytes out: a + ((b - a) * f + 16384 >> 15), then (x + 64) >> 7.
void blendRowsScalar(const std::int16_t* a, const std::int16_t* b, int f, int values, std::uint8_t* out);

// The set in use.
struct Kernels {
    void (*rowPair)(const RowPair&, const Coefficients&);
    void (*scaleRow)(const std::uint8_t*, const HorizontalTaps&, std::int16_t*);
    void (*blendRows)(const std::int16_t*, const std::int16_t*, int, int, std::uint8_t*);
    const char* name;
};

const Kernels& scalarKernels();
// The vectorised sets, or null when this processor lacks AVX2, or
// AVX-512BW (which only the row-pair kernel uses; the rest is AVX2).
const Kernels* avx2Kernels();
const Kernels* avx512Kernels();
// The fastest set this processor runs; tests may pin one.
const Kernels& activeKernels();
void useKernels(const Kernels* kernels);  // null: back to the fastest

}  // namespace platform::video

// The colour arithmetic of the software video processor: which integer
// coefficients turn an 8-bit RGB pixel into 8-bit Y, Cb and Cr for a pair of
// colour spaces, and the background colour in the input's RGB form.
//
// Luma, one pixel:
//     Y  = (yB*B + yG*G + yR*R + yAdd) >> 15
// Chroma, one sample per 2x2 block, sited on the left column of the block
// and half-way between its two rows: the channel sums S over the two rows of
// the columns x-1, x, x+1 with weights 1, 2, 1 (eight pixels' worth; the
// column left of the first one repeats the first one) give
//     Cb = (uB*SB + uG*SG + uR*SR + cAdd) >> 18
//     Cr = (vB*SB + vG*SG + vR*SR + cAdd) >> 18
// Every result is clamped to 0..255.
//
// The coefficients are the colour space's matrix (Kr, Kb; Kg = 1 - Kr - Kb)
// scaled by 2^15 and rounded to the nearest integer, with the range scaling
// folded in: studio-range output is Y = 16 + 219*Y', C = 128 + 224*C', for
// R', G', B' in 0..1. yAdd and cAdd carry the offsets and half a unit, so the
// shifts round to nearest. The green chroma coefficient is chosen so that
// each chroma row sums to exactly zero: a grey of any level has Cb = Cr = 128
// with no rounding drift. With BT.709 this makes the flat colours exact:
// black 16/128/128, white 235/128/128, red 63/102/240, green 173/42/26,
// blue 32/240/118. Against the real-valued formulas every result is within
// half a code value plus 0.02.
#pragma once

#include <cstdint>

#include "platform/d3d11.h"

namespace platform::video {

struct Coefficients {
    std::int16_t yB, yG, yR;
    std::int32_t yAdd;
    std::int16_t uB, uG, uR;
    std::int16_t vB, vG, vR;
    std::int32_t cAdd;
};

// One BGRA pixel as it lies in memory.
struct Bgra {
    std::uint8_t b, g, r, a;
};

constexpr int kLumaShift = 15;
constexpr int kChromaShift = 18;

// The coefficients for RGB input in `input` and YCbCr output in `output`;
// false when either is a colour space the processor does not convert.
bool coefficientsFor(DXGI_COLOR_SPACE_TYPE input, DXGI_COLOR_SPACE_TYPE output, Coefficients* out);

// The background colour as an input pixel. An RGB colour (components 0..1
// of the input's range) is rounded to 8 bits; a YCbCr colour (components
// 0..1 of the 8-bit codes of the output) is taken back to the nearest RGB
// pixel through the output's matrix, so that it blends at the edges of the
// picture like any other pixel.
Bgra backgroundPixel(BOOL yCbCr, const D3D11_VIDEO_COLOR& color, DXGI_COLOR_SPACE_TYPE input,
                     DXGI_COLOR_SPACE_TYPE output);

}  // namespace platform::video

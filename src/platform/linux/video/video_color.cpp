#include "platform/linux/video/video_color.h"

#include <algorithm>
#include <cmath>

namespace platform::video {

namespace {

struct Matrix {
    double kr, kb;
};

struct OutputSpace {
    Matrix matrix;
    double yScale, yOffset, cScale;  // code values per unit of Y' and C'
};

bool outputSpace(DXGI_COLOR_SPACE_TYPE space, OutputSpace* out) {
    constexpr Matrix bt709{0.2126, 0.0722};
    constexpr Matrix bt601{0.299, 0.114};
    switch (space) {
        case DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709: *out = {bt709, 219.0, 16.0, 224.0}; return true;
        case DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P709: *out = {bt709, 255.0, 0.0, 255.0}; return true;
        case DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P601: *out = {bt601, 219.0, 16.0, 224.0}; return true;
        case DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P601: *out = {bt601, 255.0, 0.0, 255.0}; return true;
        default: return false;
    }
}

// Input code values per unit of R', and the code value of R' = 0. Gamma
// plays no part: the conversion works on the coded values, as the matrix of
// the output space is defined on them.
bool inputRange(DXGI_COLOR_SPACE_TYPE space, double* scale, double* offset) {
    switch (space) {
        case DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709:
        case DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709:
            *scale = 255.0;
            *offset = 0.0;
            return true;
        case DXGI_COLOR_SPACE_RGB_STUDIO_G22_NONE_P709:
            *scale = 219.0;
            *offset = 16.0;
            return true;
        default: return false;
    }
}

std::int16_t q15(double value) { return static_cast<std::int16_t>(std::lround(value * 32768.0)); }

std::uint8_t toByte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

bool coefficientsFor(DXGI_COLOR_SPACE_TYPE input, DXGI_COLOR_SPACE_TYPE output, Coefficients* out) {
    OutputSpace o;
    double inScale, inOffset;
    if (!outputSpace(output, &o) || !inputRange(input, &inScale, &inOffset)) return false;
    const double kr = o.matrix.kr, kb = o.matrix.kb, kg = 1.0 - kr - kb;
    const double y = o.yScale / inScale;
    out->yR = q15(kr * y);
    out->yG = q15(kg * y);
    out->yB = q15(kb * y);
    // The input offset is taken off through the luma sum (kr + kg + kb = 1);
    // chroma is a difference and does not see it.
    out->yAdd = static_cast<std::int32_t>(std::lround((o.yOffset - y * inOffset) * 32768.0)) + (1 << (kLumaShift - 1));
    const double c = o.cScale / inScale;
    out->uB = q15(c / 2.0);
    out->uR = q15(-c * kr / (2.0 * (1.0 - kb)));
    out->uG = static_cast<std::int16_t>(-(out->uB + out->uR));
    out->vR = q15(c / 2.0);
    out->vB = q15(-c * kb / (2.0 * (1.0 - kr)));
    out->vG = static_cast<std::int16_t>(-(out->vR + out->vB));
    out->cAdd = (128 << kChromaShift) + (1 << (kChromaShift - 1));
    return true;
}

Bgra backgroundPixel(BOOL yCbCr, const D3D11_VIDEO_COLOR& color, DXGI_COLOR_SPACE_TYPE input,
                     DXGI_COLOR_SPACE_TYPE output) {
    double inScale = 255.0, inOffset = 0.0;
    inputRange(input, &inScale, &inOffset);
    auto code = [&](double unit) { return inOffset + inScale * std::clamp(unit, 0.0, 1.0); };
    if (!yCbCr) {
        return Bgra{toByte(code(color.RGBA.B)), toByte(code(color.RGBA.G)), toByte(code(color.RGBA.R)), 255};
    }
    OutputSpace o;
    if (!outputSpace(output, &o)) o = {{0.2126, 0.0722}, 219.0, 16.0, 224.0};
    const double kr = o.matrix.kr, kb = o.matrix.kb, kg = 1.0 - kr - kb;
    const double y = (color.YCbCr.Y * 255.0 - o.yOffset) / o.yScale;
    const double cb = (color.YCbCr.Cb * 255.0 - 128.0) / o.cScale;
    const double cr = (color.YCbCr.Cr * 255.0 - 128.0) / o.cScale;
    const double r = y + 2.0 * (1.0 - kr) * cr;
    const double b = y + 2.0 * (1.0 - kb) * cb;
    const double g = (y - kr * r - kb * b) / kg;
    return Bgra{toByte(code(b)), toByte(code(g)), toByte(code(r)), 255};
}

}  // namespace platform::video

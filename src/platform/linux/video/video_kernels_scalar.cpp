#include <algorithm>

#include "platform/linux/video/video_kernels.h"

namespace platform::video {

namespace {

std::uint8_t clampByte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

std::uint8_t luma(const std::uint8_t* p, const Coefficients& k) {
    return clampByte((k.yB * p[0] + k.yG * p[1] + k.yR * p[2] + k.yAdd) >> kLumaShift);
}

void rowPairAll(const RowPair& rows, const Coefficients& k) { rowPairScalar(rows, k, 0, rows.width); }

}  // namespace

void rowPairScalar(const RowPair& rows, const Coefficients& k, int from, int to) {
    for (int x = from; x < to; x += 2) {
        const std::uint8_t* a = rows.rgb0 + 4 * x;
        const std::uint8_t* b = rows.rgb1 + 4 * x;
        rows.y0[x] = luma(a, k);
        rows.y0[x + 1] = luma(a + 4, k);
        rows.y1[x] = luma(b, k);
        rows.y1[x + 1] = luma(b + 4, k);
        // Weights 1, 2, 1 over the columns x-1, x, x+1 of both rows.
        const int left = x > 0 || rows.leftNeighbour ? -4 : 0;
        std::int32_t s[3];
        for (int c = 0; c < 3; ++c) s[c] = a[left + c] + 2 * a[c] + a[4 + c] + b[left + c] + 2 * b[c] + b[4 + c];
        rows.uv[x] = clampByte((k.uB * s[0] + k.uG * s[1] + k.uR * s[2] + k.cAdd) >> kChromaShift);
        rows.uv[x + 1] = clampByte((k.vB * s[0] + k.vG * s[1] + k.vR * s[2] + k.cAdd) >> kChromaShift);
    }
}

void scaleRowScalar(const std::uint8_t* source, const HorizontalTaps& taps, std::int16_t* out) {
    for (int i = 0; i < taps.count; ++i) {
        const std::uint8_t* p = source + 4 * taps.idx0[i];
        const std::uint8_t* q = source + 4 * taps.idx1[i];
        const int w = taps.w[i];
        for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<std::int16_t>((p[c] * (256 - w) + q[c] * w + 1) >> 1);
    }
}

void blendRowsScalar(const std::int16_t* a, const std::int16_t* b, int f, int values, std::uint8_t* out) {
    for (int i = 0; i < values; ++i) {
        const std::int32_t v = a[i] + (((b[i] - a[i]) * f + 16384) >> 15);
        out[i] = clampByte((v + 64) >> 7);
    }
}

const Kernels& scalarKernels() {
    static const Kernels kernels{rowPairAll, scaleRowScalar, blendRowsScalar, "scalar"};
    return kernels;
}

}  // namespace platform::video

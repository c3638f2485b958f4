// The row-pair kernel on 512-bit registers, chosen at run time over the
// AVX2 one where the processor has AVX-512BW. The steps are those of the
// AVX2 kernel, 16 pixels at a time; the horizontal scaling and blending
// stay on the AVX2 kernels.
// GCC 12's AVX-512 headers fill unused operands with a self-initialised
// "undefined" value, which -Wmaybe-uninitialized reports at every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstring>

#include "platform/linux/video/video_kernels.h"

namespace platform::video {

namespace {

#define VYM_AVX512 __attribute__((target("avx512f,avx512bw,avx2")))

VYM_AVX512 inline __attribute__((always_inline)) __m512i pairCoefficients(std::int16_t low, std::int16_t high) {
    return _mm512_set1_epi32(static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16 | static_cast<std::uint16_t>(low)));
}

struct Constants {
    __m512i mask, yBR, yGA, yAdd, uvBR, uvGA, cAdd, order;
};

struct Sums {
    __m512i br, ga;
};

struct Sixteen {
    __m512i y0, y1, uv;
};

VYM_AVX512 inline __attribute__((always_inline)) __m512i low(__m512i p, __m512i mask) {
    return _mm512_and_si512(p, mask);
}
VYM_AVX512 inline __attribute__((always_inline)) __m512i high(__m512i p, __m512i mask) {
    return _mm512_and_si512(_mm512_srli_epi32(p, 8), mask);
}

VYM_AVX512 inline __attribute__((always_inline)) __m512i lumaOf(__m512i br, __m512i ga, const Constants& c) {
    const __m512i sum = _mm512_add_epi32(_mm512_madd_epi16(br, c.yBR), _mm512_madd_epi16(ga, c.yGA));
    return _mm512_srai_epi32(_mm512_add_epi32(sum, c.yAdd), kLumaShift);
}

VYM_AVX512 inline __attribute__((always_inline)) Sums sumsAt(const std::uint8_t* r0, const std::uint8_t* r1, int x,
                                                             const Constants& c) {
    const __m512i a = _mm512_loadu_si512(r0 + 4 * x);
    const __m512i b = _mm512_loadu_si512(r1 + 4 * x);
    return Sums{_mm512_add_epi16(low(a, c.mask), low(b, c.mask)), _mm512_add_epi16(high(a, c.mask), high(b, c.mask))};
}

VYM_AVX512 inline __attribute__((always_inline)) Sixteen sixteenAt(const std::uint8_t* r0, const std::uint8_t* r1,
                                                                   int x, const Constants& c, Sums& previous) {
    const __m512i a = _mm512_loadu_si512(r0 + 4 * x);
    const __m512i b = _mm512_loadu_si512(r1 + 4 * x);
    const __m512i aBR = low(a, c.mask), aGA = high(a, c.mask);
    const __m512i bBR = low(b, c.mask), bGA = high(b, c.mask);
    Sixteen out;
    out.y0 = lumaOf(aBR, aGA, c);
    out.y1 = lumaOf(bBR, bGA, c);
    const __m512i vBR = _mm512_add_epi16(aBR, bBR), vGA = _mm512_add_epi16(aGA, bGA);
    // Lane k of the left neighbours is column k - 1: one lane-crossing
    // shift with the previous sums' last lane coming in.
    const __m512i mBR = _mm512_alignr_epi32(vBR, previous.br, 15);
    const __m512i mGA = _mm512_alignr_epi32(vGA, previous.ga, 15);
    previous = Sums{vBR, vGA};
    const __m512i sBR = _mm512_add_epi16(_mm512_add_epi16(_mm512_add_epi16(vBR, vBR), _mm512_srli_epi64(vBR, 32)), mBR);
    const __m512i sGA = _mm512_add_epi16(_mm512_add_epi16(_mm512_add_epi16(vGA, vGA), _mm512_srli_epi64(vGA, 32)), mGA);
    // Each chroma sample's sums copied from its even lane into the odd one
    // above, so that one multiply with Cb coefficients in the even lanes and
    // Cr coefficients in the odd ones gives Cb, Cr in output order.
    constexpr auto kEvenUp = static_cast<_MM_PERM_ENUM>(0xA0);
    const __m512i uv = _mm512_add_epi32(_mm512_madd_epi16(_mm512_shuffle_epi32(sBR, kEvenUp), c.uvBR),
                                        _mm512_madd_epi16(_mm512_shuffle_epi32(sGA, kEvenUp), c.uvGA));
    out.uv = _mm512_srai_epi32(_mm512_add_epi32(uv, c.cAdd), kChromaShift);
    return out;
}

// Four registers of sixteen 32-bit values, saturated to bytes, in order:
// the packs work within 128-bit lanes, the permutation puts the 4-byte
// pieces back in sequence.
VYM_AVX512 inline __attribute__((always_inline)) __m512i packBytes(__m512i a, __m512i b, __m512i c, __m512i d,
                                                                   __m512i order) {
    const __m512i words = _mm512_packus_epi16(_mm512_packus_epi32(a, b), _mm512_packus_epi32(c, d));
    return _mm512_permutexvar_epi32(order, words);
}

VYM_AVX512 inline __attribute__((always_inline)) void blockAt(const RowPair& rows, int x, const Constants& c,
                                                              Sums& previous) {
    const Sixteen e0 = sixteenAt(rows.rgb0, rows.rgb1, x, c, previous);
    const Sixteen e1 = sixteenAt(rows.rgb0, rows.rgb1, x + 16, c, previous);
    const Sixteen e2 = sixteenAt(rows.rgb0, rows.rgb1, x + 32, c, previous);
    const Sixteen e3 = sixteenAt(rows.rgb0, rows.rgb1, x + 48, c, previous);
    _mm512_storeu_si512(rows.y0 + x, packBytes(e0.y0, e1.y0, e2.y0, e3.y0, c.order));
    _mm512_storeu_si512(rows.y1 + x, packBytes(e0.y1, e1.y1, e2.y1, e3.y1, c.order));
    _mm512_storeu_si512(rows.uv + x, packBytes(e0.uv, e1.uv, e2.uv, e3.uv, c.order));
}

VYM_AVX512 void rowPairAvx512(const RowPair& rows, const Coefficients& k) {
    constexpr int kBlock = 64;
    const int width = rows.width;
    // Narrow rows, and right edges that leave no room for a flush block,
    // go to the AVX2 kernel, which handles any width.
    if (width < kBlock + 16) {
        avx2Kernels()->rowPair(rows, k);
        return;
    }
    const Constants c{_mm512_set1_epi32(0x00FF00FF),
                      pairCoefficients(k.yB, k.yR),
                      pairCoefficients(k.yG, 0),
                      _mm512_set1_epi32(k.yAdd),
                      _mm512_mask_blend_epi32(0xAAAA, pairCoefficients(k.uB, k.uR), pairCoefficients(k.vB, k.vR)),
                      _mm512_mask_blend_epi32(0xAAAA, pairCoefficients(k.uG, 0), pairCoefficients(k.vG, 0)),
                      _mm512_set1_epi32(k.cAdd),
                      _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)};
    // Left of column 0 the picture repeats column 0, unless the rows are a
    // piece of wider ones; only the last lane of these sums is read.
    Sums previous;
    if (rows.leftNeighbour) {
        alignas(64) std::uint8_t before0[64] = {}, before1[64] = {};
        std::memcpy(before0 + 60, rows.rgb0 - 4, 4);
        std::memcpy(before1 + 60, rows.rgb1 - 4, 4);
        previous = sumsAt(before0, before1, 0, c);
    } else {
        previous = sumsAt(rows.rgb0, rows.rgb1, 0, c);
        previous = Sums{_mm512_permutexvar_epi32(_mm512_setzero_si512(), previous.br),
                        _mm512_permutexvar_epi32(_mm512_setzero_si512(), previous.ga)};
    }
    int x = 0;
    for (; x + kBlock <= width; x += kBlock) blockAt(rows, x, c, previous);
    if (x == width) return;
    // One more block flush with the right edge, overlapping the one before.
    x = width - kBlock;
    previous = sumsAt(rows.rgb0, rows.rgb1, x - 16, c);
    blockAt(rows, x, c, previous);
}

}  // namespace

const Kernels* avx512Kernels() {
    const Kernels* avx2 = avx2Kernels();
    static const bool supported =
        avx2 != nullptr && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    if (!supported) return nullptr;
    static const Kernels kernels{rowPairAvx512, avx2->scaleRow, avx2->blendRows, "avx512"};
    return &kernels;
}

}  // namespace platform::video

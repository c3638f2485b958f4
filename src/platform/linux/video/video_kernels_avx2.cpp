// AVX2 twins of the scalar kernels, chosen at run time. Each gives the same
// bytes as its scalar version; the integer steps are the same ones, only 8
// to 32 pixels at a time.
#include <immintrin.h>

#include <cstring>

#include "platform/linux/video/video_kernels.h"

namespace platform::video {

namespace {

#define VYM_AVX2 __attribute__((target("avx2")))

// A BGRA pixel as a 32-bit lane is B | G << 8 | R << 16 | A << 24. Masking
// and shifting give two 16-bit channels per lane, (B, R) and (G, A), which
// is what pmaddwd multiplies in pairs: one instruction gives B*kB + R*kR.
VYM_AVX2 inline __attribute__((always_inline)) __m256i lowChannels(__m256i p, __m256i mask) {
    return _mm256_and_si256(p, mask);
}
VYM_AVX2 inline __attribute__((always_inline)) __m256i highChannels(__m256i p, __m256i) {
    // G and A are the high bytes of the two 16-bit halves.
    return _mm256_srli_epi16(p, 8);
}

VYM_AVX2 inline __attribute__((always_inline)) __m256i pairCoefficients(std::int16_t low, std::int16_t high) {
    return _mm256_set1_epi32(static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16 | static_cast<std::uint16_t>(low)));
}

struct Constants {
    __m256i mask, yBR, yGA, yAdd, uvBR, uvGA, cAdd, order;
};

VYM_AVX2 inline __attribute__((always_inline)) Constants constantsFor(const Coefficients& k) {
    return Constants{_mm256_set1_epi32(0x00FF00FF),
                     pairCoefficients(k.yB, k.yR),
                     pairCoefficients(k.yG, 0),
                     _mm256_set1_epi32(k.yAdd),
                     _mm256_blend_epi32(pairCoefficients(k.uB, k.uR), pairCoefficients(k.vB, k.vR), 0xAA),
                     _mm256_blend_epi32(pairCoefficients(k.uG, 0), pairCoefficients(k.vG, 0), 0xAA),
                     _mm256_set1_epi32(k.cAdd),
                     _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)};
}

VYM_AVX2 inline __attribute__((always_inline)) __m256i lumaOf(__m256i br, __m256i ga, const Constants& c) {
    __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(br, c.yBR), _mm256_madd_epi16(ga, c.yGA));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, c.yAdd), kLumaShift);
}

// Column sums of the two rows (at most 510 per channel) for eight pixels,
// in the (B, R) and (G, A) halves.
struct Sums {
    __m256i br, ga;
};

// The lanes of `current` moved up by one, the last lane of `previous`
// coming in at the bottom: lane k then holds column k - 1.
VYM_AVX2 inline __attribute__((always_inline)) __m256i fromLeft(__m256i current, __m256i previous) {
    return _mm256_alignr_epi8(current, _mm256_permute2x128_si256(previous, current, 0x21), 12);
}

VYM_AVX2 inline __attribute__((always_inline)) Sums sumsAt(const std::uint8_t* r0, const std::uint8_t* r1, int x,
                                                           const Constants& c) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 4 * x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 4 * x));
    return Sums{_mm256_add_epi16(lowChannels(a, c.mask), lowChannels(b, c.mask)),
                _mm256_add_epi16(highChannels(a, c.mask), highChannels(b, c.mask))};
}

// Eight pixels of both rows starting at column x (x even): their luma as
// two registers of 32-bit values, and the Cb/Cr of the four chroma samples
// as 32-bit values in output order. `previous` holds the column sums of the
// eight pixels before x and receives those of these eight.
struct Eight {
    __m256i y0, y1, uv;
};

VYM_AVX2 inline __attribute__((always_inline)) Eight eightAt(const std::uint8_t* r0, const std::uint8_t* r1, int x,
                                                             const Constants& c, Sums& previous) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 4 * x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 4 * x));
    const __m256i aBR = lowChannels(a, c.mask), aGA = highChannels(a, c.mask);
    const __m256i bBR = lowChannels(b, c.mask), bGA = highChannels(b, c.mask);
    Eight out;
    out.y0 = lumaOf(aBR, aGA, c);
    out.y1 = lumaOf(bBR, bGA, c);
    // At each even lane k: 2*v(k) + v(k+1) (the odd lane above it) + v(k-1).
    const __m256i vBR = _mm256_add_epi16(aBR, bBR), vGA = _mm256_add_epi16(aGA, bGA);
    const __m256i mBR = fromLeft(vBR, previous.br), mGA = fromLeft(vGA, previous.ga);
    previous = Sums{vBR, vGA};
    const __m256i sBR = _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(vBR, vBR), _mm256_srli_epi64(vBR, 32)), mBR);
    const __m256i sGA = _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(vGA, vGA), _mm256_srli_epi64(vGA, 32)), mGA);
    // Each chroma sample's sums copied from its even lane into the odd one
    // above, so that one multiply with Cb coefficients in the even lanes and
    // Cr coefficients in the odd ones gives Cb, Cr in output order.
    const __m256i uv = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi32(sBR, 0xA0), c.uvBR),
                                        _mm256_madd_epi16(_mm256_shuffle_epi32(sGA, 0xA0), c.uvGA));
    out.uv = _mm256_srai_epi32(_mm256_add_epi32(uv, c.cAdd), kChromaShift);
    return out;
}

// Two registers of words saturated to 32 bytes, in column order.
VYM_AVX2 inline __attribute__((always_inline)) void storeBytes(std::uint8_t* to, __m256i a, __m256i b, __m256i order) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order));
}

VYM_AVX2 inline __attribute__((always_inline)) void blockAt(const RowPair& rows, int x, const Constants& c,
                                                            Sums& previous) {
    // Packed to 16-bit words after each pair of groups, which keeps fewer
    // registers live than holding all four groups' results.
    const Eight e0 = eightAt(rows.rgb0, rows.rgb1, x, c, previous);
    const Eight e1 = eightAt(rows.rgb0, rows.rgb1, x + 8, c, previous);
    const __m256i y0a = _mm256_packus_epi32(e0.y0, e1.y0), y1a = _mm256_packus_epi32(e0.y1, e1.y1);
    const __m256i uva = _mm256_packus_epi32(e0.uv, e1.uv);
    const Eight e2 = eightAt(rows.rgb0, rows.rgb1, x + 16, c, previous);
    const Eight e3 = eightAt(rows.rgb0, rows.rgb1, x + 24, c, previous);
    const __m256i y0b = _mm256_packus_epi32(e2.y0, e3.y0), y1b = _mm256_packus_epi32(e2.y1, e3.y1);
    const __m256i uvb = _mm256_packus_epi32(e2.uv, e3.uv);
    storeBytes(rows.y0 + x, y0a, y0b, c.order);
    storeBytes(rows.y1 + x, y1a, y1b, c.order);
    storeBytes(rows.uv + x, uva, uvb, c.order);
}

VYM_AVX2 void rowPairAvx2(const RowPair& rows, const Coefficients& k) {
    constexpr int kBlock = 32;
    const int width = rows.width;
    if (width < kBlock) {
        rowPairScalar(rows, k, 0, width);
        return;
    }
    const Constants c = constantsFor(k);
    // Left of column 0 the picture repeats column 0: the first block's
    // "previous" sums are those of column 0 in every lane. A piece of wider
    // rows has the real pixel there; only the last lane is read, so the
    // lanes before it are never loaded from memory that may not exist.
    Sums previous;
    if (rows.leftNeighbour) {
        alignas(32) std::uint8_t before0[32] = {}, before1[32] = {};
        std::memcpy(before0 + 28, rows.rgb0 - 4, 4);
        std::memcpy(before1 + 28, rows.rgb1 - 4, 4);
        previous = sumsAt(before0, before1, 0, c);
    } else {
        previous = sumsAt(rows.rgb0, rows.rgb1, 0, c);
        previous = Sums{_mm256_permutevar8x32_epi32(previous.br, _mm256_setzero_si256()),
                        _mm256_permutevar8x32_epi32(previous.ga, _mm256_setzero_si256())};
    }
    int x = 0;
    for (; x + kBlock <= width; x += kBlock) blockAt(rows, x, c, previous);
    if (x == width) return;
    if (width - kBlock < 8) {
        rowPairScalar(rows, k, x, width);
        return;
    }
    // The last columns: one more block ending at the right edge. It overlaps
    // the one before and writes the same values there again.
    x = width - kBlock;
    previous = sumsAt(rows.rgb0, rows.rgb1, x - 8, c);
    blockAt(rows, x, c, previous);
}

VYM_AVX2 void scaleRowAvx2(const std::uint8_t* source, const HorizontalTaps& taps, std::int16_t* out) {
    const int* pixels = reinterpret_cast<const int*>(source);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i spreadLow = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                               4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
    const __m256i spreadHigh = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11,  //
                                                12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15);
    int i = 0;
    for (; i + 8 <= taps.count; i += 8) {
        const __m256i i0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.idx0 + i));
        const int base = taps.idx0[i];
        __m256i p, q;
        if (taps.idx0[i + 7] - base < 8 && taps.idx1[i + 7] == taps.idx0[i + 7] + 1 && base + 9 <= taps.sourcePixels) {
            // Enlarging or keeping the size, eight outputs read from nine
            // neighbouring pixels: two loads and a permutation each, far
            // cheaper than gathering.
            const __m256i offsets = _mm256_sub_epi32(i0, _mm256_set1_epi32(base));
            p = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + base)),
                                            offsets);
            q = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + base + 1)),
                                            offsets);
        } else {
            const __m256i i1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.idx1 + i));
            p = _mm256_i32gather_epi32(pixels, i0, 4);
            q = _mm256_i32gather_epi32(pixels, i1, 4);
        }
        // Quadwords reordered 0, 2, 1, 3 so that unpacking within the
        // 128-bit halves gives pixels 0-3 and 4-7 in order.
        p = _mm256_permute4x64_epi64(p, 0xD8);
        q = _mm256_permute4x64_epi64(q, 0xD8);
        // Each output's weight in the four lanes of its channels.
        const __m256i w = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.w + i)));
        const __m256i wLo = _mm256_shuffle_epi8(w, spreadLow);
        const __m256i wHi = _mm256_shuffle_epi8(w, spreadHigh);
        // a * (256 - w) + b * w as (a << 8) + (b - a) * w: the same value
        // modulo 2^16, and that value is at most 65280, so one multiply
        // in wrapping 16-bit lanes gives it exactly.
        const __m256i pLo = _mm256_unpacklo_epi8(p, zero), pHi = _mm256_unpackhi_epi8(p, zero);
        const __m256i qLo = _mm256_unpacklo_epi8(q, zero), qHi = _mm256_unpackhi_epi8(q, zero);
        __m256i lo = _mm256_add_epi16(_mm256_slli_epi16(pLo, 8), _mm256_mullo_epi16(_mm256_sub_epi16(qLo, pLo), wLo));
        __m256i hi = _mm256_add_epi16(_mm256_slli_epi16(pHi, 8), _mm256_mullo_epi16(_mm256_sub_epi16(qHi, pHi), wHi));
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, one), 1);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, one), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i + 16), hi);
    }
    if (i < taps.count) {
        HorizontalTaps rest{taps.idx0 + i, taps.idx1 + i, taps.w + i, taps.count - i, taps.sourcePixels};
        scaleRowScalar(source, rest, out + 4 * i);
    }
}

VYM_AVX2 void blendRowsAvx2(const std::int16_t* a, const std::int16_t* b, int f, int values, std::uint8_t* out) {
    const __m256i weight = _mm256_set1_epi16(static_cast<std::int16_t>(f));
    const __m256i half = _mm256_set1_epi16(64);
    int i = 0;
    for (; i + 32 <= values; i += 32) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 16));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 16));
        // pmulhrsw is exactly (d * f + 16384) >> 15.
        __m256i v0 = _mm256_add_epi16(a0, _mm256_mulhrs_epi16(_mm256_sub_epi16(b0, a0), weight));
        __m256i v1 = _mm256_add_epi16(a1, _mm256_mulhrs_epi16(_mm256_sub_epi16(b1, a1), weight));
        v0 = _mm256_srai_epi16(_mm256_add_epi16(v0, half), 7);
        v1 = _mm256_srai_epi16(_mm256_add_epi16(v1, half), 7);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    }
    blendRowsScalar(a + i, b + i, f, values - i, out + i);
}

}  // namespace

const Kernels* avx2Kernels() {
    static const Kernels kernels{rowPairAvx2, scaleRowAvx2, blendRowsAvx2, "avx2"};
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &kernels : nullptr;
}

}  // namespace platform::video

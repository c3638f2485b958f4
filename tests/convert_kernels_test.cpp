// The vectorised kernels against their scalar twins: the same bytes on
// desktop-like rows, random rows, extreme colours, every width near the
// block sizes, and whole blits with rectangles whose edges fall anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "convert_fixture.h"
#include "platform/linux/video/video_kernels.h"

namespace {

using namespace convert_test;
namespace video = platform::video;

// Every vectorised set this processor runs.
std::vector<const video::Kernels*> vectorKernels() {
    std::vector<const video::Kernels*> sets;
    for (const video::Kernels* k : {video::avx2Kernels(), video::avx512Kernels()})
        if (k != nullptr) sets.push_back(k);
    return sets;
}

class ConvertKernels : public ProcessorTest {
protected:
    void SetUp() override {
        if (vectorKernels().empty()) GTEST_SKIP() << "no AVX2 on this processor";
        ProcessorTest::SetUp();
    }
    void TearDown() override {
        video::useKernels(nullptr);
        ProcessorTest::TearDown();
    }
};

std::vector<std::uint8_t> randomRow(std::mt19937& rng, int pixels, int mode) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels) * 4);
    for (auto& v : row) {
        const unsigned r = rng();
        switch (mode) {
            case 0: v = static_cast<std::uint8_t>(r); break;                         // noise
            case 1: v = (r & 1) != 0 ? 255 : 0; break;                               // extremes only
            default: v = static_cast<std::uint8_t>((r & 3) == 0 ? r : 250 + r % 6);  // bright with spikes
        }
    }
    return row;
}

TEST_F(ConvertKernels, RowPairsMatchTheScalarKernel) {
    video::Coefficients k;
    ASSERT_TRUE(video::coefficientsFor(DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709,
                                       DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709, &k));
    video::Coefficients full;
    ASSERT_TRUE(video::coefficientsFor(DXGI_COLOR_SPACE_RGB_STUDIO_G22_NONE_P709,
                                       DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P601, &full));
    std::mt19937 rng(5);
    struct Case {
        const video::Kernels* kernels;
        const video::Coefficients* coefficients;
    };
    std::vector<Case> cases;
    for (const video::Kernels* kernels : vectorKernels())
        for (const video::Coefficients* c : {&k, &full}) cases.push_back({kernels, c});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernels->name);
        // Every width up to a few blocks of the widest kernel, so that each
        // way of ending a row is met.
        // Pieces of wider rows too, whose first chroma sample weighs in the
        // pixel before them.
        for (int width = 2; width <= 300; width += 2) {
            for (int mode = 0; mode < 6; ++mode) {
                const bool neighbour = mode >= 3;
                // Rows exactly as long as needed: the sanitizer sees any read
                // past them, or before the one pixel in front of a piece.
                const int before = neighbour ? 1 : 0;
                const auto a = randomRow(rng, width + before, mode % 3), b = randomRow(rng, width + before, mode % 3);
                std::vector<std::uint8_t> y[4], uv[2];
                for (auto& v : y) v.assign(width, 0);
                for (auto& v : uv) v.assign(width, 0);
                const std::uint8_t* a0 = a.data() + 4 * before;
                const std::uint8_t* b0 = b.data() + 4 * before;
                video::RowPair plain{a0, b0, y[0].data(), y[1].data(), uv[0].data(), width, neighbour};
                video::RowPair fast{a0, b0, y[2].data(), y[3].data(), uv[1].data(), width, neighbour};
                video::scalarKernels().rowPair(plain, *c.coefficients);
                c.kernels->rowPair(fast, *c.coefficients);
                ASSERT_EQ(y[0], y[2]) << "width " << width << " mode " << mode;
                ASSERT_EQ(y[1], y[3]) << "width " << width << " mode " << mode;
                ASSERT_EQ(uv[0], uv[1]) << "width " << width << " mode " << mode;
            }
        }
    }
}

// Horizontal taps of one pattern: 0 random (the gathering path), 1 to 3 an
// enlargement, equal size and a reduction (the permuting path, its edges).
struct Taps {
    std::vector<std::int32_t> i0, i1;
    std::vector<std::int16_t> w;
    int sourceWidth;
    video::HorizontalTaps view() const {
        return {i0.data(), i1.data(), w.data(), static_cast<int>(w.size()), sourceWidth};
    }
};

Taps makeTaps(std::mt19937& rng, int count, int pattern) {
    Taps t;
    t.sourceWidth = pattern == 0 ? 1 + static_cast<int>(rng() % 120)
                                 : std::max(1, count *
                                                   (pattern == 1   ? 5
                                                    : pattern == 2 ? 8
                                                                   : 13) /
                                                   8);
    t.i0.resize(count);
    t.i1.resize(count);
    t.w.resize(count);
    for (int i = 0; i < count; ++i) {
        t.i0[i] = pattern == 0 ? static_cast<std::int32_t>(rng() % t.sourceWidth)
                               : std::min(t.sourceWidth - 1, static_cast<int>(std::int64_t{i} * t.sourceWidth / count));
        t.w[i] = static_cast<std::int16_t>(rng() % 257);
    }
    // Taps run left to right, as the scaler makes them.
    std::sort(t.i0.begin(), t.i0.end());
    for (int i = 0; i < count; ++i) {
        t.i1[i] = std::min(t.i0[i] + 1, t.sourceWidth - 1);
        if (t.i1[i] == t.i0[i]) t.w[i] = 0;
    }
    return t;
}

TEST_F(ConvertKernels, ScalingKernelsMatchTheScalarOnes) {
    std::mt19937 rng(9);
    for (int count = 1; count <= 90; ++count) {
        for (int pattern = 0; pattern < 4; ++pattern) {
            const Taps taps = makeTaps(rng, count, pattern);
            const auto source = randomRow(rng, taps.sourceWidth, count % 3);
            std::vector<std::int16_t> plain(4 * count), fast(4 * count);
            video::scalarKernels().scaleRow(source.data(), taps.view(), plain.data());
            video::avx2Kernels()->scaleRow(source.data(), taps.view(), fast.data());
            ASSERT_EQ(plain, fast) << "count " << count << " pattern " << pattern;

            std::vector<std::int16_t> other(4 * count);
            for (auto& v : other) v = static_cast<std::int16_t>(rng() % 32641);
            for (int f : {0, 1, 16384, 32767, static_cast<int>(rng() % 32768)}) {
                std::vector<std::uint8_t> p(4 * count), q(4 * count);
                video::scalarKernels().blendRows(plain.data(), other.data(), f, 4 * count, p.data());
                video::avx2Kernels()->blendRows(plain.data(), other.data(), f, 4 * count, q.data());
                ASSERT_EQ(p, q) << "count " << count << " f " << f;
            }
        }
    }
}

TEST_F(ConvertKernels, WholeBlitsMatchWithRectanglesAnywhere) {
    struct Case {
        int sw, sh, dw, dh;
        RECT source, dest, target;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {1366, 768, 1920, 1080, {0, 0, 1366, 768}, {0, 0, 1920, 1078}, {0, 0, 1920, 1080}},
        {1365, 768, 1364, 768, {0, 0, 1365, 768}, {0, 0, 1364, 766}, {0, 0, 1364, 768}},
        {301, 203, 302, 204, {3, 5, 300, 200}, {7, 9, 297, 195}, {2, 4, 300, 200}},     // same size, offsets
        {301, 203, 302, 204, {1, 1, 117, 93}, {-40, -13, 350, 260}, {0, 0, 302, 204}},  // dest past the edges
        {640, 480, 98, 66, {0, 0, 640, 480}, {1, 3, 97, 65}, {0, 0, 98, 66}},           // strong downscale
        {37, 35, 36, 34, {0, 0, 37, 35}, {0, 0, 36, 34}, {0, 0, 36, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const Image img = desktop(c.sw, c.sh, 11);
        setRects(c.source, c.dest, c.target);
        auto picture = [&](const video::Kernels* kernels) {
            video::useKernels(kernels);
            CP<ID3D11Texture2D> out = convert(img, c.dw, c.dh);
            platform::d3d::Texture* t = pixels(out.get());
            return std::vector<std::uint8_t>(t->data(), t->data() + t->size());
        };
        const std::vector<std::uint8_t> plain = picture(&video::scalarKernels());
        for (const video::Kernels* kernels : vectorKernels()) EXPECT_TRUE(picture(kernels) == plain) << kernels->name;
    }
}

}  // namespace

// A turned or mirrored Wayland output's buffer copied upright: every one of
// the eight wl_output transforms, with and without a y-inverted buffer, on
// the whole buffer and on a changed rectangle of it. Each buffer pixel
// holds its own coordinates, so the test sees where each one went.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstring>
#include <vector>

#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/wayland/wl_transform.h"

namespace {

using platform::wl::copyUpright;
using platform::wl::uprightSize;

constexpr int kWidth = 5;  // the buffer's, in the monitor's own orientation
constexpr int kHeight = 3;

// Where the person sees buffer pixel (bx, by), as the protocol defines the
// transforms: the flipped ones mirror around the vertical axis first, and
// turns are counter-clockwise.
void shownAt(std::int32_t transform, int bx, int by, int& x, int& y) {
    const int w = kWidth, h = kHeight;
    switch (transform) {
        case WL_OUTPUT_TRANSFORM_NORMAL: x = bx, y = by; break;
        case WL_OUTPUT_TRANSFORM_90: x = h - 1 - by, y = bx; break;
        case WL_OUTPUT_TRANSFORM_180: x = w - 1 - bx, y = h - 1 - by; break;
        case WL_OUTPUT_TRANSFORM_270: x = by, y = w - 1 - bx; break;
        case WL_OUTPUT_TRANSFORM_FLIPPED: x = w - 1 - bx, y = by; break;
        case WL_OUTPUT_TRANSFORM_FLIPPED_90: x = by, y = bx; break;
        case WL_OUTPUT_TRANSFORM_FLIPPED_180: x = bx, y = h - 1 - by; break;
        case WL_OUTPUT_TRANSFORM_FLIPPED_270: x = h - 1 - by, y = w - 1 - bx; break;
    }
}

struct Copied {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0 where nothing was written
};

// The buffer (BGRA, each pixel 0xFF00yyxx of its upright-order row and
// column, stored bottom row first when y-inverted) with rectangle `r` of
// its stored rows copied.
Copied copy(std::int32_t transform, bool yInvert, const RECT& r) {
    std::vector<std::uint32_t> buffer(kWidth * kHeight);
    for (int by = 0; by < kHeight; ++by)
        for (int bx = 0; bx < kWidth; ++bx) {
            int stored = yInvert ? kHeight - 1 - by : by;
            buffer[stored * kWidth + bx] = 0xFF000000u | static_cast<std::uint32_t>(by << 8 | bx);
        }
    Copied out;
    uprightSize(transform, kWidth, kHeight, out.width, out.height);
    D3D11_TEXTURE2D_DESC desc = platform::dxgi::frameTextureDesc(out.width, out.height);
    auto* frame = platform::d3d::Texture::create(desc, nullptr);
    for (int y = 0; y < out.height; ++y) std::memset(frame->unrecordedRow(y), 0, out.width * 4);
    copyUpright(*frame, reinterpret_cast<const std::uint8_t*>(buffer.data()), kWidth * 4, kWidth, kHeight, r,
                platform::dxgi::ChannelOrder{0, 1, 2, 3}, yInvert, transform);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(frame->row(y));
        out.pixels.insert(out.pixels.end(), row, row + out.width);
    }
    frame->Release();
    return out;
}

TEST(WaylandTransform, EveryTransformShowsEachBufferPixelWhereThePersonSeesIt) {
    for (std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL; transform <= WL_OUTPUT_TRANSFORM_FLIPPED_270; ++transform)
        for (bool yInvert : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "transform " << transform << (yInvert ? ", y-inverted" : ""));
            // The whole buffer, then its stored rows 1-2 and columns 1-3.
            for (RECT r : {RECT{0, 0, kWidth, kHeight}, RECT{1, 1, 4, 3}}) {
                Copied got = copy(transform, yInvert, r);
                ASSERT_EQ(got.width, transform % 2 != 0 ? kHeight : kWidth);
                ASSERT_EQ(got.height, transform % 2 != 0 ? kWidth : kHeight);
                std::vector<std::uint32_t> expected(got.pixels.size(), 0);
                for (LONG sy = r.top; sy < r.bottom; ++sy)
                    for (LONG sx = r.left; sx < r.right; ++sx) {
                        int by = yInvert ? kHeight - 1 - sy : sy;
                        int x = 0, y = 0;
                        shownAt(transform, sx, by, x, y);
                        expected[y * got.width + x] = 0xFF000000u | static_cast<std::uint32_t>(by << 8 | sx);
                    }
                EXPECT_EQ(got.pixels, expected)
                    << "rectangle " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
            }
        }
}

}  // namespace

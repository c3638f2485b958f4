// The copy of a changed rectangle from a compositor's buffer into the frame
// texture: what differs arrives, and only the pieces of rows that differ
// count as written when the source is in the frame's byte order, so that a
// compositor that calls the whole screen damaged does not make every later
// copy and conversion whole.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/d3d/frame_copy.h"

namespace {

using platform::d3d::Area;
using platform::d3d::Texture;
using platform::dxgi::ChannelOrder;

// Four of the copy's 64-pixel pieces across.
constexpr int kW = 256, kH = 48, kStride = kW * 4;

Texture* makeFrame() {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = kW;
    desc.Height = kH;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    return Texture::create(desc, nullptr);
}

std::vector<std::uint8_t> source() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kStride) * kH);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return pixels;
}

struct Change {
    int row, x;  // a source pixel changed before the second copy
};

struct Case {
    const char* name;
    ChannelOrder order;
    bool yInvert;
    std::vector<Change> changes;
    std::vector<Area> written;  // what the second copy records, merged
};

const Case kCases[] = {
    {"SameOrderOneRow", {0, 1, 2, 3}, false, {{10, 4}}, {{0, 10, 64, 11}}},
    {"SameOrderRowsFarApart", {0, 1, 2, 3}, false, {{3, 4}, {40, 4}}, {{0, 3, 64, 4}, {0, 40, 64, 41}}},
    {"SameOrderNearRowsJoin", {0, 1, 2, 3}, false, {{3, 4}, {9, 4}}, {{0, 3, 64, 10}}},
    {"SameOrderTwoPlacesOfTheSameRowsStayApart",
     {0, 1, 2, 3},
     false,
     {{5, 4}, {5, 200}},
     {{0, 5, 64, 6}, {192, 5, 256, 6}}},
    {"SameOrderNeighbouringPiecesJoin", {0, 1, 2, 3}, false, {{5, 63}, {5, 64}}, {{0, 5, 128, 6}}},
    {"SameOrderNothingChanged", {0, 1, 2, 3}, false, {}, {}},
    {"SameOrderInverted", {0, 1, 2, 3}, true, {{0, 100}}, {{64, kH - 1, 128, kH}}},
    {"SwappedOrderCountsEveryRow", {2, 1, 0, 3}, false, {{10, 4}}, {{0, 0, kW, kH}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FrameCopy : public ::testing::TestWithParam<Case> {};

TEST_P(FrameCopy, ChangedPixelsArriveAndOnlyChangedPiecesAreRecorded) {
    const Case& c = GetParam();
    Texture* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    std::vector<std::uint8_t> pixels = source();
    const RECT all{0, 0, kW, kH};
    platform::dxgi::copyIntoFrame(*frame, pixels.data(), kStride, all, c.order, c.yInvert);
    const std::uint64_t after = frame->version();
    for (const Change& change : c.changes)
        pixels[static_cast<std::size_t>(change.row) * kStride + static_cast<std::size_t>(change.x) * 4 + 1] ^= 0x5A;
    platform::dxgi::copyIntoFrame(*frame, pixels.data(), kStride, all, c.order, c.yInvert);

    std::vector<Area> written;
    ASSERT_TRUE(frame->areasWrittenSince(after, written));
    ASSERT_EQ(written.size(), c.written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].left, c.written[i].left) << i;
        EXPECT_EQ(written[i].top, c.written[i].top) << i;
        EXPECT_EQ(written[i].right, c.written[i].right) << i;
        EXPECT_EQ(written[i].bottom, c.written[i].bottom) << i;
    }
    // Every pixel is the source's, in BGRA order.
    for (int y = 0; y < kH; ++y) {
        const std::uint8_t* to = std::as_const(*frame).row(static_cast<UINT>(c.yInvert ? kH - 1 - y : y));
        const std::uint8_t* from = pixels.data() + static_cast<std::size_t>(y) * kStride;
        for (int x = 0; x < kW; ++x) {
            ASSERT_EQ(to[4 * x], from[4 * x + c.order.b]) << x << "," << y;
            ASSERT_EQ(to[4 * x + 1], from[4 * x + c.order.g]) << x << "," << y;
            ASSERT_EQ(to[4 * x + 2], from[4 * x + c.order.r]) << x << "," << y;
        }
    }
    frame->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameCopy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

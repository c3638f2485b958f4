// Quality mode's quantiser cap: P pictures larger than their share of the
// average bit rate raise the quantiser by what halves them, small ones lower
// it a step at a time back to the quality's own, IDR pictures count for
// nothing; and x264 in quality mode holds a grainy screen near the share.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/linux/encoders/encoder_engine.h"
#include "platform/linux/encoders/quantiser_cap.h"

namespace {

using platform::mf::QuantiserCap;

struct Coded {
    std::size_t bytes;
    bool idr;
    int next;  // the quantiser after it
};

struct CapCase {
    const char* name;
    std::size_t share;
    std::vector<Coded> pictures;
};

const CapCase kCases[] = {
    {"SmallPicturesKeepTheQuality", 1000, {{900, false, 18}, {100, false, 18}, {1000, false, 18}}},
    {"TwiceTheShareRaisesBySix", 1000, {{2000, false, 24}, {1000, false, 24}, {499, false, 23}, {499, false, 22}}},
    {"ALittleOverRaisesByOne", 1000, {{1001, false, 19}, {600, false, 19}, {100, false, 18}, {100, false, 18}}},
    {"IdrPicturesCountForNothing", 1000, {{50000, true, 18}, {4000, false, 30}, {10, true, 30}}},
    {"NeverAbove51", 1000, {{1u << 30, false, 51}, {1u << 30, false, 51}}},
    {"NoShareNoCap", 0, {{1u << 30, false, 18}}},
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class Cap : public ::testing::TestWithParam<CapCase> {};

TEST_P(Cap, FollowsThePictureSizes) {
    QuantiserCap cap(18, GetParam().share);
    EXPECT_EQ(cap.next(), 18);
    int i = 0;
    for (const Coded& c : GetParam().pictures) {
        cap.coded(c.bytes, c.idr);
        EXPECT_EQ(cap.next(), c.next) << "after picture " << i;
        EXPECT_EQ(cap.raised(), c.next > 18) << "after picture " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Cap, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CapCase>& i) { return std::string(i.param.name); });

TEST(QualityModeX264, AGrainyScreenIsHeldNearItsShareOfTheAverageRateAndAStillDesktopIsNot) {
    constexpr std::uint32_t kW = 320, kH = 192;
    platform::mf::EncoderSettings s;
    s.width = kW;
    s.height = kH;
    s.fpsNumerator = 60;
    s.lowLatency = true;
    s.threads = 1;
    s.averageBitrate = 4'800'000;  // 10 kB per picture
    auto engine = platform::mf::makeX264Engine();
    ASSERT_EQ(engine->open(s), S_OK);
    std::vector<std::uint8_t> picture(kW * kH * 3 / 2);
    std::uint32_t seed = 1;
    std::deque<platform::mf::EncodedPicture> out;
    std::vector<std::size_t> sizes;
    for (int k = 0; k < 40; ++k) {
        for (std::uint8_t& b : picture) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(100 + (seed >> 24) % 40);  // grain, as of a photograph
        }
        const platform::mf::Nv12Picture view{picture.data(), kW, picture.data() + kW * kH, kW};
        ASSERT_EQ(engine->encode(view, k, 1, out), S_OK);
        ASSERT_FALSE(out.empty());
        sizes.push_back(out.back().bytes.size());
    }
    EXPECT_GT(sizes[1], 40'000u) << "at the quality's own quantiser grain is large";
    for (int k = 30; k < 40; ++k) EXPECT_LT(sizes[k], 20'000u) << "picture " << k;

    // The same settings on a still picture: every picture far below the
    // share, so the quantiser stays the quality's (a P picture of nothing
    // new is a few dozen bytes).
    ASSERT_EQ(engine->open(s), S_OK);
    std::fill(picture.begin(), picture.end(), std::uint8_t{100});
    out.clear();
    for (int k = 0; k < 5; ++k) {
        const platform::mf::Nv12Picture view{picture.data(), kW, picture.data() + kW * kH, kW};
        ASSERT_EQ(engine->encode(view, k, 1, out), S_OK);
    }
    ASSERT_EQ(out.size(), 5u);
    for (std::size_t k = 1; k < out.size(); ++k) EXPECT_LT(out[k].bytes.size(), 100u);
}

}  // namespace

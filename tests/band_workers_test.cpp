// The layer's copies and conversions in bands of rows side by side: a list
// of areas cut into pieces that cover each pixel once, in order, with the
// cuts aligned and the shares nearly equal; areas merged without losing a
// pixel, an NV12 texture's within each plane; every part of a job runs
// once, also when several threads hand in jobs at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "app/com_ptr.h"
#include "convert/nv12_descriptions.h"
#include "platform/linux/base/band_workers.h"
#include "platform/linux/d3d/texture.h"

namespace {

using platform::d3d::Area;

struct Split {
    const char* name;
    std::vector<Area> areas;
    int parts;
    UINT align;
};

const Split kSplits[] = {
    {"OneWholeScreenInFour", {{0, 0, 1920, 1080}}, 4, 2},
    {"ScatteredAreasInThree", {{0, 0, 1920, 8}, {100, 86, 320, 350}, {1600, 86, 1920, 350}, {0, 988, 40, 1012}}, 3, 2},
    {"MorePartsThanRows", {{0, 10, 64, 12}}, 4, 2},
    {"UnalignedInTwo", {{5, 3, 9, 10}, {0, 20, 100, 27}}, 2, 1},
};

void PrintTo(const Split& c, std::ostream* os) { *os << c.name; }

class AreaSplit : public ::testing::TestWithParam<Split> {};

TEST_P(AreaSplit, PiecesCoverEachPixelOnceInOrderWithAlignedCutsAndFairShares) {
    const Split& c = GetParam();
    struct Row {
        UINT left, y, right;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> want, got;
    UINT widest = 0;
    for (const Area& a : c.areas) {
        widest = std::max(widest, a.right - a.left);
        for (UINT y = a.top; y < a.bottom; ++y) want.push_back(Row{a.left, y, a.right});
    }
    std::vector<Area> piece;
    for (int part = 0; part < c.parts; ++part) {
        platform::d3d::splitAreas(c.areas, c.parts, part, c.align, piece);
        for (const Area& a : piece) {
            EXPECT_LT(a.top, a.bottom);
            // Cuts fall a multiple of the alignment into their area.
            const auto whole = std::find_if(c.areas.begin(), c.areas.end(), [&](const Area& w) {
                return w.left == a.left && w.right == a.right && w.top <= a.top && a.bottom <= w.bottom;
            });
            ASSERT_NE(whole, c.areas.end());
            EXPECT_EQ((a.top - whole->top) % c.align, 0u) << "cut of piece " << part;
            for (UINT y = a.top; y < a.bottom; ++y) got.push_back(Row{a.left, y, a.right});
        }
        // No piece gets much more than its share.
        EXPECT_LE(platform::d3d::pixelsIn(piece),
                  platform::d3d::pixelsIn(c.areas) / static_cast<std::uint64_t>(c.parts) + widest * (c.align + 1))
            << "piece " << part;
    }
    EXPECT_EQ(got, want);
}

// Merging keeps every pixel inside some area, joins what overlaps or
// touches, keeps areas on the same rows but far apart separate, and leaves
// no more than a few.
TEST(AreaMerge, CoversEveryPixelAndKeepsDistantAreasApart) {
    std::vector<Area> apart{{100, 150, 320, 295}, {1628, 86, 1856, 346}, {0, 980, 1920, 1004}};
    std::vector<Area> merged = apart;
    platform::d3d::mergeAreas(merged);
    EXPECT_EQ(merged.size(), 3u);
    EXPECT_EQ(platform::d3d::pixelsIn(merged), platform::d3d::pixelsIn(apart));

    std::vector<Area> touching{{0, 0, 10, 10}, {10, 0, 20, 10}, {5, 5, 8, 30}, {0, 0, 0, 40}};
    platform::d3d::mergeAreas(touching);
    ASSERT_EQ(touching.size(), 1u);
    EXPECT_EQ(touching[0].right, 20u);
    EXPECT_EQ(touching[0].bottom, 30u);

    std::vector<Area> many;
    for (UINT i = 0; i < 40; ++i) many.push_back(Area{i * 40, i * 25, i * 40 + 8, i * 25 + 8});
    std::vector<Area> few = many;
    platform::d3d::mergeAreas(few);
    EXPECT_LE(few.size(), 8u);
    for (const Area& a : many) {
        const bool covered = std::any_of(few.begin(), few.end(), [&](const Area& f) {
            return f.left <= a.left && a.right <= f.right && f.top <= a.top && a.bottom <= f.bottom;
        });
        EXPECT_TRUE(covered) << a.left << "," << a.top;
    }
}

// An NV12 texture's chroma rows follow its luma rows in storage, so the
// bottom of the picture's luma and the top of its chroma lie side by side
// there. Its record of writes merges each plane on its own: an area across
// the border would cover macroblocks of both planes' whole height for the
// readers that map each plane onto the picture.
TEST(AreaMerge, AnNv12TexturesWrittenAreasStayWithinTheirPlane) {
    CP<platform::d3d::Texture> t;
    t.attach(platform::d3d::Texture::create(nv12TextureDesc(1920, 1080, D3D11_USAGE_DEFAULT, 0, 0), nullptr));
    ASSERT_NE(t.get(), nullptr);
    const std::uint64_t before = t->version();
    std::vector<Area> written;
    for (UINT i = 0; i < 12; ++i) {
        written.push_back(Area{i * 160, i * 90, i * 160 + 16, i * 90 + 8});
        written.push_back(Area{1904 - i * 160, 1080 + i * 45, 1920 - i * 160, 1084 + i * 45});
    }
    written.push_back(Area{0, 1072, 1920, 1080});  // the last luma rows, whole
    written.push_back(Area{0, 1080, 1920, 1084});  // the first chroma rows, whole
    for (const Area& a : written) t->noteWritten(a);
    std::vector<Area> areas;
    ASSERT_TRUE(t->areasWrittenSince(before, areas));
    for (const Area& a : areas)
        EXPECT_TRUE(a.bottom <= 1080 || a.top >= 1080) << a.left << "," << a.top << "-" << a.right << "," << a.bottom;
    for (const Area& a : written) {
        const bool covered = std::any_of(areas.begin(), areas.end(), [&](const Area& f) {
            return f.left <= a.left && a.right <= f.right && f.top <= a.top && a.bottom <= f.bottom;
        });
        EXPECT_TRUE(covered) << a.left << "," << a.top;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AreaSplit, ::testing::ValuesIn(kSplits),
                         [](const ::testing::TestParamInfo<Split>& i) { return std::string(i.param.name); });

TEST(BandWorkers, EveryPartRunsOnceAlsoWithJobsFromSeveralThreads) {
    constexpr int kJobs = 200, kParts = platform::base::kMostBands;
    std::vector<std::atomic<int>> runs(2 * kJobs * kParts);
    auto handIn = [&](int thread) {
        for (int j = 0; j < kJobs; ++j) {
            std::atomic<int>* mine = &runs[(thread * kJobs + j) * kParts];
            platform::base::runInBands(kParts, [&](int part) { mine[part].fetch_add(1); });
            // The call returns only when every part is done.
            for (int part = 0; part < kParts; ++part) ASSERT_EQ(mine[part].load(), 1) << j << " " << part;
        }
    };
    std::thread other(handIn, 1);
    handIn(0);
    other.join();
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(BandWorkers, SmallWorkIsNotSplitAndNoMoreThanTheMostBands) {
    EXPECT_EQ(platform::base::bandsFor(100, 128), 1);
    EXPECT_LE(platform::base::bandsFor(100000, 1), platform::base::kMostBands);
    EXPECT_GE(platform::base::bandsFor(100000, 1), 1);
}

}  // namespace

// The layer's copies and conversions in bands of rows side by side: the
// rows of a band list cut into pieces that cover each row once, in order,
// with the cuts aligned; every part of a job runs once, also when several
// threads hand in jobs at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/linux/base/band_workers.h"
#include "platform/linux/d3d/texture.h"

namespace {

using platform::d3d::RowBand;

struct Split {
    const char* name;
    std::vector<RowBand> bands;
    int parts;
    UINT align;
};

const Split kSplits[] = {
    {"OneBandInFour", {{0, 1080}}, 4, 2},
    {"ScatteredBandsInThree", {{0, 8}, {86, 350}, {400, 540}, {988, 1012}}, 3, 2},
    {"MorePartsThanRows", {{10, 12}}, 4, 2},
    {"UnalignedInTwo", {{3, 10}, {20, 27}}, 2, 1},
};

class BandSplit : public ::testing::TestWithParam<Split> {};

TEST_P(BandSplit, PiecesCoverEachRowOnceInOrderWithAlignedCuts) {
    const Split& c = GetParam();
    std::vector<UINT> want, got;
    for (const RowBand& b : c.bands)
        for (UINT y = b.top; y < b.bottom; ++y) want.push_back(y);
    std::vector<RowBand> piece;
    UINT before = 0;
    for (int part = 0; part < c.parts; ++part) {
        platform::d3d::splitRowBands(c.bands, c.parts, part, c.align, piece);
        if (part > 0 && !piece.empty()) {
            EXPECT_EQ(before % c.align, 0u) << "cut of piece " << part;
        }
        for (const RowBand& b : piece) {
            EXPECT_LT(b.top, b.bottom);
            for (UINT y = b.top; y < b.bottom; ++y) got.push_back(y);
        }
        before = static_cast<UINT>(got.size());
        // No piece gets much more than its share.
        EXPECT_LE(platform::d3d::rowsIn(piece), want.size() / c.parts + c.align + 1) << "piece " << part;
    }
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, BandSplit, ::testing::ValuesIn(kSplits),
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

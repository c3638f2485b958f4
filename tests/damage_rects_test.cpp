// The damage of one frame, limited to a few rectangles: a frame that
// changes in many small places (a time stamp in one corner, a clock in the
// other, a window between) keeps those places apart instead of becoming
// the whole screen, and no changed pixel is left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/linux/d3d/damage_rects.h"

namespace {

using platform::dxgi::kMaxDamageRects;

long long pixels(const RECT& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); }

TEST(DamageRects, ManySmallChangesStayApartAndCovered) {
    std::vector<RECT> frame;
    // A stamp of blocks at the top left and the bottom right, the glyphs of
    // a clock at the right, and a moved window.
    for (LONG i = 0; i < 12; ++i) frame.push_back(RECT{i * 8, 0, i * 8 + 8, 8});
    for (LONG i = 0; i < 12; ++i) frame.push_back(RECT{1824 + i * 8, 1072, 1824 + i * 8 + 8, 1080});
    for (LONG i = 0; i < 10; ++i) frame.push_back(RECT{1640 + i * 20, 320, 1640 + i * 20 + 6, 334});
    frame.push_back(RECT{100, 150, 320, 290});
    frame.push_back(RECT{107, 155, 327, 295});
    std::vector<RECT> limited = frame;
    platform::dxgi::limitDamage(limited);
    ASSERT_LE(limited.size(), kMaxDamageRects);
    for (const RECT& r : frame) {
        const bool covered = std::any_of(limited.begin(), limited.end(), [&](const RECT& l) {
            return l.left <= r.left && r.right <= l.right && l.top <= r.top && r.bottom <= l.bottom;
        });
        EXPECT_TRUE(covered) << r.left << "," << r.top;
    }
    long long area = 0;
    for (const RECT& r : limited) area += pixels(r);
    EXPECT_LT(area, 1920LL * 1080 / 20) << "the corners made one rectangle of the screen";

    // A few rectangles stay as they are.
    std::vector<RECT> few{RECT{0, 0, 10, 10}, RECT{5, 5, 20, 20}};
    platform::dxgi::limitDamage(few);
    EXPECT_EQ(few.size(), 2u);
}

}  // namespace

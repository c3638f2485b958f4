// The letterbox rectangles of a desktop inside the fixed picture: the worked
// table, and the invariants over a sweep of sizes.
#include <gtest/gtest.h>

#include "convert/letterbox.h"

namespace {

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Letterbox, WorkedRectangles) {
    struct Case {
        int pw, ph, w, h;
        RECT expected;
    };
    const Case cases[] = {
        {1920, 1080, 1280, 1024, {284, 0, 1634, 1080}}, {1920, 1080, 2560, 1440, {0, 0, 1920, 1080}},
        {1920, 1080, 1080, 1920, {656, 0, 1262, 1080}}, {2560, 1600, 1920, 1080, {0, 80, 2560, 1520}},
        {1920, 1200, 1366, 768, {0, 60, 1920, 1138}},   {1364, 768, 1366, 768, {0, 0, 1364, 766}},
        {1364, 768, 1365, 768, {0, 0, 1364, 766}},
    };
    for (const Case& c : cases) {
        const RECT r = letterbox(c.pw, c.ph, c.w, c.h);
        EXPECT_TRUE(r == c.expected) << c.w << "x" << c.h << " in " << c.pw << "x" << c.ph << ": " << r.left << ","
                                     << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(Letterbox, EdgesEvenAndInsideThePicture) {
    for (int pw : {640, 1364, 1920, 2560})
        for (int ph : {480, 768, 1080, 1600})
            for (int w = 101; w < 4000; w += 263)
                for (int h = 77; h < 3000; h += 199) {
                    const RECT r = letterbox(pw, ph, w, h);
                    ASSERT_TRUE(r.left % 2 == 0 && r.top % 2 == 0 && r.right % 2 == 0 && r.bottom % 2 == 0);
                    ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= pw && r.bottom <= ph);
                    // The image touches two opposite edges (it is as large as fits).
                    ASSERT_TRUE(r.right - r.left >= pw - 3 || r.bottom - r.top >= ph - 3) << w << "x" << h;
                }
}

}  // namespace

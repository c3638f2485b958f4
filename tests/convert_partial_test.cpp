// Conversions into an NV12 texture that still holds the previous picture of
// the same input convert only the rows that changed: the result must be the
// same, byte for byte, as a whole conversion, however the rows changed, with
// any rectangles, and in each texture of a ring used in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "convert_fixture.h"

namespace {

using namespace convert_test;
using platform::d3d::Texture;

class ConvertPartial : public ProcessorTest {
protected:
    // The input surface and its view, as the sender's compose texture.
    void makeInput(int width, int height) {
        input = bgraTexture(desktop(width, height, 5));
        inView = inputView(input.get());
    }
    Texture* in() { return pixels(input.get()); }
    // Rows [top, bottom) of the input, whole or in columns [left, right),
    // get new pixels, recorded as written (what copies and the pointer
    // drawing do).
    void paint(UINT top, UINT bottom, UINT left = 0, UINT right = ~0u) {
        right = std::min(right, in()->width());
        for (UINT y = top; y < bottom; ++y) {
            std::uint8_t* row = in()->unrecordedRow(y);
            for (UINT x = left * 4; x < right * 4; ++x) row[x] = static_cast<std::uint8_t>(random());
        }
        in()->noteWritten(platform::d3d::Area{left, top, right, bottom});
    }
    // What a whole conversion of the input makes, into a fresh texture.
    CP<ID3D11Texture2D> whole(int width, int height) {
        CP<ID3D11Texture2D> out = nv12Texture(width, height);
        CP<ID3D11VideoProcessorOutputView> view = outputView(out.get());
        EXPECT_EQ(blit(inView.get(), view.get()), S_OK);
        return out;
    }
    // The first luma or chroma row (storage rows) where two pictures differ,
    // or -1.
    static int firstDifference(ID3D11Texture2D* a, ID3D11Texture2D* b) {
        const Texture* x = pixels(a);
        const Texture* y = pixels(b);
        for (UINT r = 0; r < x->storageRows(); ++r)
            if (std::memcmp(x->row(r), y->row(r), x->width()) != 0) return static_cast<int>(r);
        return -1;
    }

    std::mt19937 random{7};
    CP<ID3D11Texture2D> input;
    CP<ID3D11VideoProcessorInputView> inView;
};

// Rows, whole or in columns [left, right).
struct Band {
    UINT top, bottom, left = 0, right = ~0u;
};

TEST_F(ConvertPartial, MatchesAWholeConversionWithAnyRectangles) {
    struct Case {
        const char* what;
        int inWidth, inHeight, outWidth, outHeight;
        bool rects;
        RECT source, dest, target;
    };
    const Case cases[] = {
        {"equal size", 320, 180, 320, 180, false, {}, {}, {}},
        {"odd desktop scaled onto the even picture", 333, 187, 332, 186, false, {}, {}, {}},
        {"scaled up, letterboxed", 300, 160, 480, 270, true, {0, 0, 300, 160}, {0, 7, 480, 263}, {0, 0, 480, 270}},
        {"scaled down to a quarter", 640, 360, 160, 90, false, {}, {}, {}},
        {"tall desktop with bars at the sides",
         180,
         320,
         480,
         270,
         true,
         {0, 0, 180, 320},
         {164, 0, 316, 270},
         {0, 0, 480, 270}},
        {"source and target rectangles inside",
         320,
         180,
         320,
         180,
         true,
         {10, 21, 300, 161},
         {3, 5, 317, 175},
         {2, 4, 318, 176}},
    };
    // Single rows at both edges and inside, odd and even, bands that
    // overlap, and a band reaching past the bottom; then areas of a few
    // columns: odd edges, overlapping, in the corners, and one reaching
    // past the right edge.
    const Band changes[][3] = {{{0, 1}, {0, 0}, {0, 0}},
                               {{179, 180}, {0, 0}, {0, 0}},
                               {{37, 38}, {90, 131}, {100, 140}},
                               {{64, 65}, {65, 66}, {150, 400}},
                               {{0, 0}, {0, 0}, {0, 0}},
                               {{37, 38, 5, 9}, {90, 131, 101, 203}, {100, 140, 150, 999}},
                               {{0, 1, 0, 1}, {179, 180, 319, 320}, {3, 4, 17, 18}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeInput(c.inWidth, c.inHeight);
        if (c.rects) setRects(c.source, c.dest, c.target);
        CP<ID3D11Texture2D> kept = nv12Texture(c.outWidth, c.outHeight);
        CP<ID3D11VideoProcessorOutputView> keptView = outputView(kept.get());
        ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
        int step = 0;
        for (const auto& change : changes) {
            SCOPED_TRACE(testing::Message() << "change " << step++);
            for (const Band& b : change)
                if (b.bottom > b.top)
                    paint(std::min<UINT>(b.top, c.inHeight), std::min<UINT>(b.bottom, c.inHeight), b.left, b.right);
            ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
            CP<ID3D11Texture2D> fresh = whole(c.outWidth, c.outHeight);
            EXPECT_EQ(firstDifference(kept.get(), fresh.get()), -1);
        }
    }
}

TEST_F(ConvertPartial, EachTextureOfARingUsedInTurnShowsNoStaleRows) {
    makeInput(320, 180);
    CP<ID3D11Texture2D> ring[4];
    CP<ID3D11VideoProcessorOutputView> views[4];
    for (int k = 0; k < 4; ++k) {
        ring[k] = nv12Texture(320, 180, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        views[k] = outputView(ring[k].get());
    }
    // Each picture changes a different band, so every ring texture misses
    // three pictures' worth of changes when its turn comes again; halfway
    // the rectangles change (a new desktop size), and then back.
    for (int picture = 0; picture < 24; ++picture) {
        SCOPED_TRACE(testing::Message() << "picture " << picture);
        const UINT top = static_cast<UINT>((picture * 37) % 170);
        paint(top, top + 1 + picture % 9);
        if (picture == 10) setRects(RECT{0, 0, 320, 180}, RECT{0, 10, 320, 170}, RECT{0, 0, 320, 180});
        if (picture == 15) setRects(RECT{0, 0, 320, 180}, RECT{0, 0, 320, 180}, RECT{0, 0, 320, 180});
        const int k = picture % 4;
        ASSERT_EQ(blit(inView.get(), views[k].get()), S_OK);
        CP<ID3D11Texture2D> fresh = whole(320, 180);
        EXPECT_EQ(firstDifference(ring[k].get(), fresh.get()), -1);
    }
}

TEST_F(ConvertPartial, RowsWrittenInTheOutputMeanwhileAreConvertedAgain) {
    makeInput(320, 180);
    CP<ID3D11Texture2D> kept = nv12Texture(320, 180);
    CP<ID3D11VideoProcessorOutputView> keptView = outputView(kept.get());
    ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
    Texture* out = pixels(kept.get());

    // Recorded writes into the output, luma and chroma (the chroma plane
    // starts 180 rows in), then one through the accessor that records
    // nothing: each is repaired by the next conversion.
    struct Write {
        const char* what;
        UINT top, bottom;
        bool recorded;
    };
    const Write writes[] = {{"luma rows", 41, 44, true},
                            {"chroma rows", 180 + 30, 180 + 31, true},
                            {"across both planes", 170, 200, true},
                            {"unrecorded", 99, 100, false}};
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        for (UINT y = w.top; y < w.bottom; ++y) std::memset(out->unrecordedRow(y), 3, 320);
        if (w.recorded)
            out->noteWritten(out->rows(w.top, w.bottom));
        else
            out->writableRow(0);  // the writable accessor: a write nobody describes
        ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
        CP<ID3D11Texture2D> fresh = whole(320, 180);
        EXPECT_EQ(firstDifference(kept.get(), fresh.get()), -1);
    }
}

TEST_F(ConvertPartial, OnlyRowsThatDependOnTheChangeAreConverted) {
    // Equal size and scaled by two: a change of input rows 60..63 touches
    // output rows 60..63, or about 120..127 scaled, and no others.
    struct Case {
        int outWidth, outHeight;
        UINT untouchedTop, untouchedBottom;  // a luma row range that must stay as it was
        UINT changedRow;
    };
    const Case cases[] = {
        {320, 180, 0, 58, 61}, {320, 180, 66, 180, 62}, {640, 360, 0, 114, 123}, {640, 360, 134, 360, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outWidth << "x" << c.outHeight << " rows " << c.untouchedTop << ".."
                                        << c.untouchedBottom);
        makeInput(320, 180);
        CP<ID3D11Texture2D> kept = nv12Texture(c.outWidth, c.outHeight);
        CP<ID3D11VideoProcessorOutputView> keptView = outputView(kept.get());
        ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
        // Marks left behind the texture's back show which rows the next
        // conversion writes.
        Texture* out = pixels(kept.get());
        for (UINT y = 0; y < out->height(); ++y) std::memset(out->unrecordedRow(y), 1, out->width());
        paint(60, 64);
        ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
        int rewritten = 0;
        for (UINT y = c.untouchedTop; y < c.untouchedBottom; ++y) rewritten += out->row(y)[0] != 1;
        EXPECT_EQ(rewritten, 0);
        EXPECT_NE(out->row(c.changedRow)[0], 1) << "the changed rows are converted";
    }
}

TEST_F(ConvertPartial, AtEqualSizeOnlyTheChangedColumnsAreConverted) {
    makeInput(320, 180);
    CP<ID3D11Texture2D> kept = nv12Texture(320, 180);
    CP<ID3D11VideoProcessorOutputView> keptView = outputView(kept.get());
    ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
    Texture* out = pixels(kept.get());
    for (UINT y = 0; y < out->storageRows(); ++y) std::memset(out->unrecordedRow(y), 1, out->width());
    // A window of columns 101..140 changes in rows 61..63: the conversion
    // writes the 2 x 2 pairs around it, in luma and chroma, and nothing else.
    paint(61, 64, 101, 141);
    ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
    for (UINT y = 0; y < out->storageRows(); ++y) {
        const bool chroma = y >= 180;
        const UINT lumaRow = chroma ? 2 * (y - 180) : y;
        for (UINT x = 0; x < 320; ++x) {
            const bool inside = lumaRow >= 60 && lumaRow < 64 && x >= 100 && x < 142;
            EXPECT_EQ(out->row(y)[x] != 1, inside) << "storage row " << y << " column " << x;
            if ((out->row(y)[x] != 1) != inside) return;
        }
    }
}

}  // namespace

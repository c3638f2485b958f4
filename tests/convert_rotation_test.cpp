// Stream rotation of the video processor: a rotated blit must give, byte
// for byte, what an unrotated blit of the same picture turned beforehand
// gives, for each of the four turns, with the source rectangle in the
// input's coordinates and the destination in the turned picture's; and a
// later blit into the same texture after some input rows changed must still
// match a whole conversion.
#include <gtest/gtest.h>

#include <cstring>

#include "convert_fixture.h"

namespace {

using namespace convert_test;

// `img` turned clockwise by `turns` quarter turns, pixel by pixel.
Image turned(const Image& img, int turns) {
    Image out = img;
    for (int t = 0; t < turns; ++t) {
        Image next{out.height, out.width, std::vector<std::uint8_t>(out.bgra.size())};
        // Clockwise: the top row becomes the right column.
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) std::memcpy(next.at(out.height - 1 - y, x), out.at(x, y), 4);
        out = std::move(next);
    }
    return out;
}

// Where rectangle `r` of a width x height picture lies once it is turned.
RECT turnedRect(RECT r, int width, int height, int turns) {
    for (int t = 0; t < turns; ++t) {
        r = RECT{height - r.bottom, r.left, height - r.top, r.right};
        std::swap(width, height);
    }
    return r;
}

bool samePictures(ID3D11Texture2D* a, ID3D11Texture2D* b) {
    const platform::d3d::Texture* x = platform::d3d::textureFrom(a);
    const platform::d3d::Texture* y = platform::d3d::textureFrom(b);
    for (UINT r = 0; r < x->storageRows(); ++r)
        if (std::memcmp(x->row(r), y->row(r), x->width()) != 0) {
            ADD_FAILURE() << "storage row " << r << " differs";
            return false;
        }
    return true;
}

class ConvertRotation : public ProcessorTest {
protected:
    // A blit of `img` with the given rectangles and turn into a new picture.
    CP<ID3D11Texture2D> blitWith(ID3D11Texture2D* input, int turns, RECT source, RECT dest, RECT target, int width,
                                 int height) {
        setRects(source, dest, target);
        videoContext->VideoProcessorSetStreamRotation(processor.get(), 0, turns != 0,
                                                      static_cast<D3D11_VIDEO_PROCESSOR_ROTATION>(turns));
        CP<ID3D11Texture2D> out = nv12Texture(width, height);
        CP<ID3D11VideoProcessorInputView> in = inputView(input);
        CP<ID3D11VideoProcessorOutputView> view = outputView(out.get());
        EXPECT_EQ(blit(in.get(), view.get()), S_OK);
        return out;
    }
};

TEST_F(ConvertRotation, EachTurnMatchesTheReferenceTurnByteForByte) {
    struct Case {
        const char* what;
        int outWidth, outHeight;  // of the picture; rectangles below are in it
        RECT source, dest, target;
    };
    // The input is 200x120 (a landscape texture, as a portrait monitor's
    // duplication hands it out); sideways turns make it 120x200.
    const Image img = desktop(200, 120, 3);
    const Case sideways[] = {
        {"equal size", 120, 200, {0, 0, 200, 120}, {0, 0, 120, 200}, {0, 0, 120, 200}},
        {"scaled into a landscape picture with bars", 320, 180, {0, 0, 200, 120}, {106, 0, 214, 180}, {0, 0, 320, 180}},
        {"cropped source, odd edges, target inside", 160, 160, {13, 7, 191, 111}, {9, 3, 151, 157}, {4, 2, 156, 158}},
    };
    const Case upright[] = {
        {"equal size", 200, 120, {0, 0, 200, 120}, {0, 0, 200, 120}, {0, 0, 200, 120}},
        {"scaled with bars", 320, 180, {0, 0, 200, 120}, {10, 0, 310, 180}, {0, 0, 320, 180}},
        {"cropped source, odd edges, target inside", 160, 160, {13, 7, 191, 111}, {9, 3, 151, 157}, {4, 2, 156, 158}},
    };
    CP<ID3D11Texture2D> input = bgraTexture(img);
    for (int turns = 0; turns < 4; ++turns) {
        const Image reference = turned(img, turns);
        CP<ID3D11Texture2D> referenceInput = bgraTexture(reference);
        for (const Case& c : turns % 2 == 1 ? sideways : upright) {
            SCOPED_TRACE(testing::Message() << turns * 90 << " degrees, " << c.what);
            CP<ID3D11Texture2D> rotated =
                blitWith(input.get(), turns, c.source, c.dest, c.target, c.outWidth, c.outHeight);
            CP<ID3D11Texture2D> expected =
                blitWith(referenceInput.get(), 0, turnedRect(c.source, img.width, img.height, turns), c.dest, c.target,
                         c.outWidth, c.outHeight);
            EXPECT_TRUE(samePictures(rotated.get(), expected.get()));
        }
    }
}

TEST_F(ConvertRotation, ATurnedPictureKeptInItsTextureFollowsChangedRows) {
    // The sender converts into the same texture picture after picture; with
    // a turn, one changed input row changes a column of the picture.
    CP<ID3D11Texture2D> input = bgraTexture(desktop(200, 120, 4));
    platform::d3d::Texture* in = platform::d3d::textureFrom(input.get());
    CP<ID3D11VideoProcessorInputView> inView = inputView(input.get());
    for (int turns = 1; turns < 4; ++turns) {
        SCOPED_TRACE(testing::Message() << turns * 90 << " degrees");
        const bool sideways = turns % 2 == 1;
        const int w = sideways ? 120 : 200, h = sideways ? 200 : 120;
        setRects(RECT{0, 0, 200, 120}, RECT{0, 0, w, h}, RECT{0, 0, w, h});
        videoContext->VideoProcessorSetStreamRotation(processor.get(), 0, TRUE,
                                                      static_cast<D3D11_VIDEO_PROCESSOR_ROTATION>(turns));
        CP<ID3D11Texture2D> kept = nv12Texture(w, h);
        CP<ID3D11VideoProcessorOutputView> keptView = outputView(kept.get());
        ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
        for (UINT row : {0u, 57u, 119u}) {
            std::memset(in->unrecordedRow(row), 0x11 * static_cast<int>(row % 13), in->width() * 4);
            in->noteWritten(in->rows(row, row + 1));
            ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
            CP<ID3D11Texture2D> fresh = nv12Texture(w, h);
            CP<ID3D11VideoProcessorOutputView> freshView = outputView(fresh.get());
            ASSERT_EQ(blit(inView.get(), freshView.get()), S_OK);
            EXPECT_TRUE(samePictures(kept.get(), fresh.get())) << "after row " << row;
        }
    }
}

}  // namespace

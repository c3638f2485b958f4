// What the software video processor makes of real pictures: flat colours
// exactly, a desktop within a code value of the double-precision reference
// at equal size and within two when scaled, and black bars that are black.
#include <gtest/gtest.h>

#include "convert_fixture.h"
#include "platform/linux/video/video_kernels.h"

namespace {

using namespace convert_test;

class ConvertColour : public ProcessorTest {};

TEST_F(ConvertColour, FlatColoursComeOutExactly) {
    struct Case {
        const char* name;
        std::uint8_t r, g, b, y, cb, cr;
    };
    const Case cases[] = {{"black", 0, 0, 0, 16, 128, 128},
                          {"white", 255, 255, 255, 235, 128, 128},
                          {"red", 255, 0, 0, 63, 102, 240},
                          {"green", 0, 255, 0, 173, 42, 26},
                          {"blue", 0, 0, 255, 32, 240, 118}};
    // Equal size, and scaled both ways, with odd sizes that go through the
    // edges of every kernel.
    const int sizes[][4] = {{64, 36, 64, 36}, {1366, 768, 1920, 1080}, {1365, 767, 1364, 768}, {33, 17, 8, 6}};
    for (const Case& c : cases) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << c.name << " " << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3]);
            CP<ID3D11Texture2D> out = convert(flat(s[0], s[1], c.r, c.g, c.b), s[2], s[3]);
            platform::d3d::Texture* t = pixels(out.get());
            int wrong = 0;
            for (int y = 0; y < s[3]; ++y)
                for (int x = 0; x < s[2]; ++x) wrong += t->row(y)[x] != c.y;
            for (int y = 0; y < s[3] / 2; ++y)
                for (int x = 0; x < s[2]; x += 2) wrong += t->chromaRow(y)[x] != c.cb || t->chromaRow(y)[x + 1] != c.cr;
            EXPECT_EQ(wrong, 0) << "first Y " << int(t->row(0)[0]) << " Cb " << int(t->chromaRow(0)[0]) << " Cr "
                                << int(t->chromaRow(0)[1]);
        }
    }
}

TEST_F(ConvertColour, DesktopAtEqualSizeWithinOneCodeValue) {
    for (const auto* kernels :
         {&platform::video::scalarKernels(), platform::video::avx2Kernels(), platform::video::avx512Kernels()}) {
        if (kernels == nullptr) continue;
        platform::video::useKernels(kernels);
        SCOPED_TRACE(kernels->name);
        const Image img = desktop(1920, 1080);
        CP<ID3D11Texture2D> out = convert(img, 1920, 1080);
        const Planes ref =
            toYuv(compose(img, RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}, 1920, 1080, {0, 0, 0}), 1920, 1080);
        EXPECT_LE(error(ref, out.get()), 1.0);
    }
    platform::video::useKernels(nullptr);
}

TEST_F(ConvertColour, OddDesktopScaledOntoTheEvenPictureWithinTwo) {
    // At start-up no rectangle is set: the whole 1365 x 768 desktop fills
    // the whole 1364 x 768 picture.
    const Image img = desktop(1365, 768, 7);
    CP<ID3D11Texture2D> out = convert(img, 1364, 768);
    const Planes ref =
        toYuv(compose(img, RECT{0, 0, 1365, 768}, RECT{0, 0, 1364, 768}, 1364, 768, {0, 0, 0}), 1364, 768);
    EXPECT_LE(error(ref, out.get()), 2.0);
}

TEST_F(ConvertColour, LetterboxedDesktopWithinTwoAndBlackBars) {
    // 1366 x 768 in a 1920 x 1080 picture, and a tall desktop with bars at
    // the sides.
    struct Case {
        int w, h;
        RECT dest;
    };
    const Case cases[] = {{1366, 768, {0, 0, 1920, 1078}}, {1080, 1920, {656, 0, 1262, 1080}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const Image img = desktop(c.w, c.h, 3);
        setRects(RECT{0, 0, c.w, c.h}, c.dest, RECT{0, 0, 1920, 1080});
        CP<ID3D11Texture2D> out = convert(img, 1920, 1080);
        const Planes ref = toYuv(compose(img, RECT{0, 0, c.w, c.h}, c.dest, 1920, 1080, {0, 0, 0}), 1920, 1080);
        EXPECT_LE(error(ref, out.get()), 2.0);
        platform::d3d::Texture* t = pixels(out.get());
        int notBlack = 0;
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                const bool bar = x < c.dest.left || x >= c.dest.right || y < c.dest.top || y >= c.dest.bottom;
                if (!bar) continue;
                notBlack += t->row(y)[x] != 16;
                // A chroma sample lies in the bars when its whole 3x2 footprint does.
                const bool chromaBar =
                    x % 2 == 0 && y % 2 == 0 &&
                    (y + 1 < c.dest.top || y >= c.dest.bottom || x + 1 < c.dest.left || x - 1 >= c.dest.right);
                if (chromaBar) notBlack += t->chromaRow(y / 2)[x] != 128 || t->chromaRow(y / 2)[x + 1] != 128;
            }
        EXPECT_EQ(notBlack, 0);
    }
}

TEST_F(ConvertColour, DefaultColourSpacesAreBt601) {
    // Without the colour-space calls the processor converts as a driver
    // does by default; red then differs from the BT.709 value.
    CP<ID3D11VideoProcessor> plain;
    ASSERT_EQ(video->CreateVideoProcessor(enumerator.get(), 0, plain.put()), S_OK);
    processor.attach(plain.detach());
    CP<ID3D11Texture2D> out = convert(flat(16, 16, 255, 0, 0), 16, 16);
    EXPECT_EQ(pixels(out.get())->row(0)[0], 81);  // 16 + 219 * 0.299
}

}  // namespace

// Unchanged macroblocks: the marker that tells x264 which macroblocks equal
// the previous picture's never calls a changed one constant (any byte of
// luma or chroma, edge macroblocks that the picture covers partly), and a
// stream coded with the marks decodes (libavcodec) like one coded without
// them where the picture changed, while still areas keep their quality and
// an IDR picture codes them afresh; a mostly moving picture goes unmarked,
// and the marker then rests for a while. A picture in one of the layer's
// textures is compared only where rows were written into that texture.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "encoder_harness.h"
#include "h264_decoder.h"
#include "app/com_ptr.h"
#include "convert/nv12_descriptions.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/encoders/constant_macroblocks.h"

namespace {

using platform::mf::ConstantMacroblocks;
using platform::mf::EncoderSettings;
using platform::mf::Nv12Picture;

constexpr std::uint8_t kConstant = 1;

// An NV12 picture with rows `pitch` bytes apart.
struct Picture {
    std::uint32_t width, height, pitch;
    std::vector<std::uint8_t> bytes;
    Picture(std::uint32_t w, std::uint32_t h, std::uint32_t p)
        : width(w), height(h), pitch(p), bytes(static_cast<std::size_t>(p) * (h + h / 2)) {
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
    }
    std::uint8_t& luma(std::uint32_t x, std::uint32_t y) { return bytes[static_cast<std::size_t>(y) * pitch + x]; }
    std::uint8_t& chroma(std::uint32_t x, std::uint32_t y) {
        return bytes[static_cast<std::size_t>(height + y) * pitch + x];
    }
    Nv12Picture view() const {
        return Nv12Picture{bytes.data(), pitch, bytes.data() + static_cast<std::size_t>(height) * pitch, pitch};
    }
};

std::vector<std::uint8_t> mark(ConstantMacroblocks& marker, const Picture& p) {
    std::vector<std::uint8_t> flags(ConstantMacroblocks::macroblocks(p.width, p.height), 0xEE);
    marker.mark(p.view(), p.width, p.height, kConstant, flags.data());
    return flags;
}

// 100 x 36: seven macroblock columns, the last 4 pixels wide; three rows,
// the last 4 luma and 2 chroma rows high; rows padded to 128 bytes.
constexpr std::uint32_t kW = 100, kH = 36, kPitch = 128, kColumns = 7;

struct OneByte {
    const char* name;
    bool chroma;
    std::uint32_t x, y;  // byte in the plane
    std::uint32_t mbX, mbY;
};

const OneByte kOneByte[] = {
    {"LumaTopLeft", false, 0, 0, 0, 0},
    {"LumaLastOfFirstMacroblock", false, 15, 15, 0, 0},
    {"LumaFirstOfSecondColumn", false, 16, 0, 1, 0},
    {"LumaFirstOfSecondRow", false, 0, 16, 0, 1},
    {"LumaLastPixelOfPartialCorner", false, 99, 35, 6, 2},
    {"ChromaCbOfFirst", true, 0, 0, 0, 0},
    {"ChromaCrOfSecondColumn", true, 17, 7, 1, 0},
    {"ChromaFirstRowOfSecondRow", true, 0, 8, 0, 1},
    {"ChromaLastByteOfPartialCorner", true, 99, 17, 6, 2},
};

void PrintTo(const OneByte& c, std::ostream* os) { *os << c.name; }

class ConstantMarks : public ::testing::TestWithParam<OneByte> {};

TEST_P(ConstantMarks, OneChangedByteMakesExactlyItsMacroblockChanged) {
    const OneByte& c = GetParam();
    ConstantMacroblocks marker;
    Picture p(kW, kH, kPitch);
    EXPECT_EQ(mark(marker, p), std::vector<std::uint8_t>(kColumns * 3, 0)) << "the first picture is all new";
    EXPECT_EQ(mark(marker, p), std::vector<std::uint8_t>(kColumns * 3, kConstant));
    (c.chroma ? p.chroma(c.x, c.y) : p.luma(c.x, c.y)) ^= 1;
    std::vector<std::uint8_t> expected(kColumns * 3, kConstant);
    expected[c.mbY * kColumns + c.mbX] = 0;
    EXPECT_EQ(mark(marker, p), expected);
    // The change is now the previous picture.
    EXPECT_EQ(mark(marker, p), std::vector<std::uint8_t>(kColumns * 3, kConstant));
}

INSTANTIATE_TEST_SUITE_P(Bytes, ConstantMarks, ::testing::ValuesIn(kOneByte),
                         [](const ::testing::TestParamInfo<OneByte>& i) { return std::string(i.param.name); });

TEST(ConstantMarks, PaddingIsNoPartOfThePictureWhileResetAndSizeChangesMakeEverythingNew) {
    ConstantMacroblocks marker;
    Picture p(kW, kH, kPitch);
    mark(marker, p);
    for (std::uint32_t y = 0; y < kH; ++y) p.luma(kW + 3, y) ^= 0xFF;  // past the width, inside the pitch
    EXPECT_EQ(mark(marker, p), std::vector<std::uint8_t>(kColumns * 3, kConstant));

    marker.reset();
    EXPECT_EQ(mark(marker, p), std::vector<std::uint8_t>(kColumns * 3, 0));

    // The same bytes read as a picture of another size.
    Picture smaller(kW - 16, kH, kPitch);
    smaller.bytes = p.bytes;
    EXPECT_EQ(mark(marker, smaller), std::vector<std::uint8_t>(6 * 3, 0));
}

TEST(ConstantMarks, AfterAMostlyMovingPictureTheMarkerRestsAndThenTakesAPictureAfresh) {
    const std::vector<std::uint8_t> none(kColumns * 3, 0), all(kColumns * 3, kConstant);
    ConstantMacroblocks marker;
    Picture p(kW, kH, kPitch);
    mark(marker, p);
    EXPECT_EQ(mark(marker, p), all);
    Picture moved = p;
    for (std::uint8_t& b : moved.bytes) b ^= 1;
    EXPECT_EQ(mark(marker, moved), none);
    // Resting: unchanged pictures are not marked either.
    Picture other = p;
    for (std::uint8_t& b : other.bytes) b ^= 2;
    for (int i = 0; i < ConstantMacroblocks::kRestPictures; ++i)
        EXPECT_EQ(mark(marker, i == 0 ? moved : other), none) << "picture " << i << " of the rest";
    // The picture before the rest is back, but the one before it was
    // another: nothing of it may count as constant.
    EXPECT_EQ(mark(marker, moved), none);
    EXPECT_EQ(mark(marker, moved), all);
}

// An NV12 texture of the layer holding `p`'s bytes, written without a record.
platform::d3d::Texture* textureOf(const Picture& p) {
    platform::d3d::Texture* t = platform::d3d::Texture::create(
        nv12TextureDesc(static_cast<int>(p.width), static_cast<int>(p.height), D3D11_USAGE_DEFAULT, 0, 0), nullptr);
    for (UINT y = 0; y < p.height + p.height / 2; ++y)
        std::memcpy(t->writableRow(y), p.bytes.data() + static_cast<std::size_t>(y) * p.pitch, p.width);
    return t;
}

std::vector<std::uint8_t> mark(ConstantMacroblocks& marker, const platform::d3d::Texture& t) {
    std::vector<std::uint8_t> flags(ConstantMacroblocks::macroblocks(t.width(), t.height()), 0xEE);
    const Nv12Picture view{t.data(), t.rowPitch(), t.chromaRow(0), t.rowPitch(), &t};
    marker.mark(view, t.width(), t.height(), kConstant, flags.data());
    return flags;
}

// Storage row `y` of both textures gets byte `x` flipped, recorded as a write.
void writeRecorded(std::initializer_list<platform::d3d::Texture*> textures, UINT x, UINT y) {
    for (platform::d3d::Texture* t : textures) {
        t->unrecordedRow(y)[x] ^= 1;
        t->noteWritten(t->rows(y, y + 1));
    }
}

TEST(ConstantMarks, APictureInATextureIsComparedOnlyInTheAreasWrittenIntoItSinceItWasLastMarked) {
    const std::vector<std::uint8_t> all(kColumns * 3, kConstant);
    auto only = [&](std::uint32_t mbX, std::uint32_t mbY) {
        std::vector<std::uint8_t> v = all;
        v[mbY * kColumns + mbX] = 0;
        return v;
    };
    const Picture p(kW, kH, kPitch);
    CP<platform::d3d::Texture> a, b;  // a ring of two, as the conversion fills them
    a.attach(textureOf(p));
    b.attach(textureOf(p));
    ConstantMacroblocks marker;
    mark(marker, *a.get());
    EXPECT_EQ(mark(marker, *b.get()), all) << "a texture marked for the first time is compared whole";

    writeRecorded({a.get(), b.get()}, 40, 20);  // luma, macroblock (2, 1)
    EXPECT_EQ(mark(marker, *a.get()), only(2, 1));
    EXPECT_EQ(mark(marker, *b.get()), all) << "b now holds what a held";

    // Only the recorded columns are looked at: a change said to lie in
    // columns 64..79 of luma row 5 is seen, one in column 0 of that row that
    // was not said is not.
    a->unrecordedRow(5)[0] ^= 1;
    for (platform::d3d::Texture* t : {a.get(), b.get()}) {
        t->unrecordedRow(5)[70] ^= 1;
        t->noteWritten(platform::d3d::Area{64, 5, 80, 6});
    }
    EXPECT_EQ(mark(marker, *a.get()), only(4, 0));
    EXPECT_EQ(mark(marker, *b.get()), all);
    a->unrecordedRow(5)[0] ^= 1;

    // Only the recorded rows are looked at: a write that was said to be in
    // chroma row 17 is seen, one into luma row 3 that was not said is not.
    a->unrecordedRow(3)[0] ^= 1;
    writeRecorded({a.get()}, 70, kH + 17);  // chroma, macroblock (4, 2)
    EXPECT_EQ(mark(marker, *a.get()), only(4, 2));

    a->unrecordedRow(3)[0] ^= 1;  // back to what the marker kept

    // A write through an accessor that records nothing makes every row one
    // to compare: b's changed luma row 3 is seen, and so is the chroma
    // change b does not have.
    b->writableRow(3)[0] ^= 1;
    std::vector<std::uint8_t> changed = only(4, 2);
    changed[0] = 0;
    EXPECT_EQ(mark(marker, *b.get()), changed);
}

// --- x264 with and without the marks, read back by libavcodec ---------------

constexpr std::uint32_t kWidth = 320, kHeight = 192;
constexpr int kGop = 30, kPictures = 70;

// A desktop with a square moving over it and, every third picture, a
// change of colour alone in one place.
std::vector<std::uint8_t> scenePicture(int frame) {
    std::vector<std::uint8_t> p = desktopPicture(kWidth, kHeight, 0);
    std::uint8_t* luma = p.data();
    std::uint8_t* chroma = p.data() + kWidth * kHeight;
    const std::uint32_t sx = 8 + (5 * static_cast<std::uint32_t>(frame)) % (kWidth - 40), sy = 100;
    for (std::uint32_t y = sy; y < sy + 20; ++y)
        for (std::uint32_t x = sx; x < sx + 20; ++x) luma[y * kWidth + x] = static_cast<std::uint8_t>(20 + x);
    if (frame % 3 == 0) {
        const std::uint32_t cx = 16 * ((frame / 3) % 18), cy = 4;  // chroma rows 4..7: luma rows 8..15
        for (std::uint32_t y = cy; y < cy + 4; ++y)
            for (std::uint32_t x = cx; x < cx + 16; ++x) chroma[y * kWidth + x] = 40;
    }
    return p;
}

// Per macroblock of picture `k`: whether its bytes differ from picture k - 1's.
std::vector<bool> changedMacroblocks(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::vector<bool> changed((kWidth / 16) * (kHeight / 16), false);
    for (std::uint32_t y = 0; y < kHeight * 3 / 2; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            const std::uint32_t mbY = y < kHeight ? y / 16 : (y - kHeight) / 8;
            if (a[i] != b[i]) changed[mbY * (kWidth / 16) + x / 16] = true;
        }
    return changed;
}

// Luma and chroma of the macroblocks in `which`, decoded and original, side by side.
double psnrOf(const DecodedPicture& d, const std::vector<std::uint8_t>& source, const std::vector<bool>& which) {
    std::vector<std::uint8_t> got, want;
    for (std::uint32_t mb = 0; mb < which.size(); ++mb) {
        if (!which[mb]) continue;
        const std::uint32_t x0 = (mb % (kWidth / 16)) * 16, y0 = (mb / (kWidth / 16)) * 16;
        for (std::uint32_t y = y0; y < y0 + 16; ++y)
            for (std::uint32_t x = x0; x < x0 + 16; ++x) {
                got.push_back(d.luma[y * kWidth + x]);
                want.push_back(source[y * kWidth + x]);
            }
        for (std::uint32_t y = y0 / 2; y < y0 / 2 + 8; ++y)
            for (std::uint32_t x = x0 / 2; x < x0 / 2 + 8; ++x) {
                const std::size_t c = kWidth * kHeight + static_cast<std::size_t>(y) * kWidth + 2 * x;
                got.push_back(d.chromaU[y * (kWidth / 2) + x]);
                want.push_back(source[c]);
                got.push_back(d.chromaV[y * (kWidth / 2) + x]);
                want.push_back(source[c + 1]);
            }
    }
    return psnr(got.data(), want.data(), got.size());
}

std::vector<DecodedPicture> encodeAndDecode(const std::vector<std::vector<std::uint8_t>>& pictures, bool marks,
                                            std::vector<std::uint8_t>* stream = nullptr) {
    EncoderSettings s;
    s.width = kWidth;
    s.height = kHeight;
    s.fpsNumerator = 60;
    s.lowLatency = true;
    s.gop = kGop;
    s.threads = 2;
    s.markConstantMacroblocks = marks;
    auto engine = platform::mf::makeX264Engine();
    EXPECT_EQ(engine->open(s), S_OK);
    H264Decoder decoder;
    std::deque<platform::mf::EncodedPicture> out;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        Nv12Picture view{pictures[k].data(), kWidth, pictures[k].data() + kWidth * kHeight, kWidth};
        EXPECT_EQ(engine->encode(view, static_cast<LONGLONG>(k), 1, out), S_OK);
    }
    EXPECT_EQ(engine->flush(out), S_OK);
    EXPECT_EQ(out.size(), pictures.size());
    for (const auto& picture : out) {
        std::vector<std::uint8_t> bytes;
        if (picture.idr) bytes = engine->parameterSets();
        bytes.insert(bytes.end(), picture.bytes.begin(), picture.bytes.end());
        if (stream != nullptr) stream->insert(stream->end(), bytes.begin(), bytes.end());
        EXPECT_TRUE(decoder.decode(bytes));
    }
    EXPECT_TRUE(decoder.finish());
    return decoder.pictures();
}

TEST(ConstantMacroblocksX264, ChangedAreasDecodeAsWellAsWithoutMarksAndStillAreasKeepTheirQualityUntilTheNextIdr) {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int k = 0; k < kPictures; ++k) pictures.push_back(scenePicture(k));
    const std::vector<DecodedPicture> marked = encodeAndDecode(pictures, true);
    const std::vector<DecodedPicture> plain = encodeAndDecode(pictures, false);
    ASSERT_EQ(marked.size(), pictures.size());
    ASSERT_EQ(plain.size(), pictures.size());

    std::vector<bool> still((kWidth / 16) * (kHeight / 16), true);
    for (int k = 1; k < kPictures; ++k) {
        const std::vector<bool> changed = changedMacroblocks(pictures[k], pictures[k - 1]);
        for (std::size_t mb = 0; mb < still.size(); ++mb)
            if (changed[mb]) still[mb] = false;
        if (k % kGop == 0) continue;  // an IDR picture codes everything
        // Where the input changed, the marked stream shows the new picture
        // as well as the plain one: a macroblock wrongly taken for
        // constant would show the previous picture there.
        const double markedChanged = psnrOf(marked[k], pictures[k], changed);
        const double plainChanged = psnrOf(plain[k], pictures[k], changed);
        EXPECT_GT(markedChanged, 38.0) << "picture " << k;
        EXPECT_GT(markedChanged, plainChanged - 1.0) << "picture " << k;
    }
    ASSERT_GT(std::count(still.begin(), still.end(), true), 150) << "most of the picture is still";

    // Still areas: no drift from the IDR picture that coded them over the
    // P pictures after it, and each IDR picture is the plain stream's.
    double atIdr = 0;
    for (int k = 0; k < kPictures; ++k) {
        const double now = psnrOf(marked[k], pictures[k], still);
        if (k % kGop == 0) {
            EXPECT_TRUE(marked[k].keyFrame) << k;
            EXPECT_EQ(marked[k].luma, plain[k].luma) << "IDR picture " << k;
            EXPECT_GT(now, 40.0) << "IDR picture " << k;
            atIdr = now;
        }
        EXPECT_GT(now, atIdr - 0.1) << "picture " << k;
    }
}

// A page that scrolls beside a still strip: most macroblocks move, and such
// pictures go without marks, so the stream is the plain one, bit for bit.
TEST(ConstantMacroblocksX264, AMostlyMovingPictureGoesWithoutMarks) {
    std::vector<std::vector<std::uint8_t>> pictures;
    const std::vector<std::uint8_t> page = desktopPicture(kWidth, 2 * kHeight, 0);
    for (int k = 0; k < 12; ++k) {
        std::vector<std::uint8_t> p(kWidth * kHeight * 3 / 2, 128);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x)
                p[y * kWidth + x] =
                    x >= 128 && x < 192 ? 200 : page[(y + 3 * static_cast<std::uint32_t>(k)) * kWidth + x];
        pictures.push_back(std::move(p));
    }
    std::vector<std::uint8_t> marked, plain;
    encodeAndDecode(pictures, true, &marked);
    encodeAndDecode(pictures, false, &plain);
    EXPECT_EQ(marked, plain);
}

}  // namespace

// Every banded path split one, two, three and four ways must give, byte for
// byte, what it gives in one band, with the changed pieces' edges on odd
// rows and on macroblock edges: the band count comes from the machine's
// CPUs and the work's size, so without forcing it a fault at a band's edge
// shows on no test machine. The walker that turns pixels is tested here
// too. And a band job that starts band work of its own
// finishes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "convert/nv12_descriptions.h"
#include "convert_fixture.h"
#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/base/band_workers.h"
#include "platform/linux/d3d/frame_copy.h"
#include "platform/linux/encoders/constant_macroblocks.h"
#include "platform/linux/wayland/wl_transform.h"

namespace {

using namespace convert_test;
using platform::base::BandCountOverride;
using platform::d3d::Area;
using platform::d3d::Texture;

// Pieces whose edges fall on odd rows, on macroblock edges and one row
// either side of them, and reach the last row and column.
const std::vector<Area> kPieces = {{3, 1, 17, 2},      {15, 15, 33, 17},   {32, 31, 49, 48}, {0, 47, 200, 49},
                                   {100, 63, 131, 80}, {190, 79, 202, 97}, {1, 111, 5, 112}, {180, 112, 202, 118}};
constexpr int kWidth = 202, kHeight = 118;  // not multiples of 16 either way

bool sameStorage(const Texture& a, const Texture& b) {
    const std::size_t bytes = a.width() * (a.isNv12() ? 1 : 4);
    for (UINT r = 0; r < a.storageRows(); ++r)
        if (std::memcmp(a.row(r), b.row(r), bytes) != 0) {
            ADD_FAILURE() << "storage row " << r << " differs";
            return false;
        }
    return true;
}

// Random bytes into `area` of a BGRA texture, recorded as written.
void paint(Texture& t, const Area& area, std::mt19937& random) {
    for (UINT y = area.top; y < area.bottom; ++y) {
        std::uint8_t* row = t.unrecordedRow(y);
        for (UINT x = area.left * 4; x < area.right * 4; ++x) row[x] = static_cast<std::uint8_t>(random());
    }
    t.noteWritten(area);
}

TEST(BandSplit, ATextureCopyMatchesItsSourceSplitAnyWay) {
    for (int bands = 1; bands <= platform::base::kMostBands; ++bands) {
        SCOPED_TRACE(testing::Message() << bands << " bands");
        BandCountOverride split(bands);
        std::mt19937 random{3};
        CP<Texture> from, to;
        from.attach(Texture::create(platform::dxgi::frameTextureDesc(kWidth, kHeight), nullptr));
        to.attach(Texture::create(platform::dxgi::frameTextureDesc(kWidth, kHeight), nullptr));
        paint(*from.get(), Area{0, 0, kWidth, kHeight}, random);
        to->copyFrom(*from.get());
        ASSERT_TRUE(sameStorage(*to.get(), *from.get()));
        // Then only the pieces, which the copy takes alone.
        for (const Area& piece : kPieces) paint(*from.get(), piece, random);
        to->copyFrom(*from.get());
        EXPECT_TRUE(sameStorage(*to.get(), *from.get()));
    }
}

struct FrameCopyCase {
    const char* name;
    platform::dxgi::ChannelOrder order;
    bool yInvert;
};

void PrintTo(const FrameCopyCase& c, std::ostream* os) { *os << c.name; }

class FrameCopySplit : public ::testing::TestWithParam<FrameCopyCase> {};

TEST_P(FrameCopySplit, MatchesOneBandAndRecordsEveryChangedPixel) {
    const FrameCopyCase& c = GetParam();
    std::mt19937 random{11};
    const int stride = kWidth * 4 + 12;
    std::vector<std::uint8_t> first(static_cast<std::size_t>(stride) * kHeight), second;
    for (std::uint8_t& b : first) b = static_cast<std::uint8_t>(random());
    second = first;
    for (const Area& piece : kPieces)
        for (UINT y = piece.top; y < piece.bottom; ++y)
            for (UINT x = piece.left * 4; x < piece.right * 4; ++x)
                second[static_cast<std::size_t>(y) * stride + x] = static_cast<std::uint8_t>(random());
    const RECT changed{1, 1, kWidth, kHeight};  // odd edges too
    CP<Texture> reference;
    for (int bands = 1; bands <= platform::base::kMostBands; ++bands) {
        SCOPED_TRACE(testing::Message() << bands << " bands");
        BandCountOverride split(bands);
        CP<Texture> frame;
        frame.attach(Texture::create(platform::dxgi::frameTextureDesc(kWidth, kHeight), nullptr));
        platform::dxgi::copyIntoFrame(*frame.get(), first.data(), stride, RECT{0, 0, kWidth, kHeight}, c.order,
                                      c.yInvert);
        const std::uint64_t before = frame->version();
        std::vector<std::uint8_t> was(frame->data(), frame->data() + frame->size());
        platform::dxgi::copyIntoFrame(*frame.get(), second.data(), stride, changed, c.order, c.yInvert);
        std::vector<Area> written;
        ASSERT_TRUE(frame->areasWrittenSince(before, written));
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x) {
                if (std::memcmp(frame->row(y) + x * 4, was.data() + y * frame->rowPitch() + x * 4, 4) == 0) continue;
                const bool covered = std::any_of(written.begin(), written.end(), [&](const Area& a) {
                    return a.left <= x && x < a.right && a.top <= y && y < a.bottom;
                });
                ASSERT_TRUE(covered) << "pixel " << x << "," << y << " changed unrecorded";
            }
        if (bands == 1)
            reference = std::move(frame);
        else
            EXPECT_TRUE(sameStorage(*frame.get(), *reference.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, FrameCopySplit,
                         ::testing::Values(FrameCopyCase{"AsIs", {0, 1, 2, 3}, false},
                                           FrameCopyCase{"AsIsInverted", {0, 1, 2, 3}, true},
                                           FrameCopyCase{"Swizzled", {2, 1, 0, -1}, false},
                                           FrameCopyCase{"SwizzledInverted", {2, 1, 0, 3}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A turned or mirrored output's buffer copied upright, in another byte
// order and in its own: tiles and bands of the walker cut the picture.
TEST(BandSplit, AnUprightCopyOfEveryTransformMatchesOneBand) {
    std::mt19937 random{23};
    const int stride = kWidth * 4 + 8;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(stride) * kHeight);
    for (std::uint8_t& b : buffer) b = static_cast<std::uint8_t>(random());
    for (std::int32_t transform = 0; transform < 8; ++transform)
        for (bool yInvert : {false, true})
            for (platform::dxgi::ChannelOrder order :
                 {platform::dxgi::ChannelOrder{0, 1, 2, 3}, platform::dxgi::ChannelOrder{2, 1, 0, -1}}) {
                SCOPED_TRACE(testing::Message()
                             << "transform " << transform << (yInvert ? ", inverted" : "") << ", blue at " << order.b);
                int width = 0, height = 0;
                platform::wl::uprightSize(transform, kWidth, kHeight, width, height);
                CP<Texture> reference;
                for (int bands = 1; bands <= platform::base::kMostBands; ++bands) {
                    SCOPED_TRACE(testing::Message() << bands << " bands");
                    BandCountOverride split(bands);
                    CP<Texture> frame;
                    frame.attach(Texture::create(platform::dxgi::frameTextureDesc(width, height), nullptr));
                    // The whole buffer, then a rectangle with odd edges.
                    for (RECT r : {RECT{0, 0, kWidth, kHeight}, RECT{3, 1, kWidth - 1, kHeight - 2}})
                        platform::wl::copyUpright(*frame.get(), buffer.data(), stride, kWidth, kHeight, r, order,
                                                  yInvert, transform);
                    if (bands == 1)
                        reference = std::move(frame);
                    else
                        EXPECT_TRUE(sameStorage(*frame.get(), *reference.get()));
                }
            }
}

class ConversionSplit : public ProcessorTest {
protected:
    struct Plan {
        const char* what;
        int outWidth, outHeight;
        int turns;
        bool rects;
        RECT source, dest, target;
    };
    void apply(const Plan& plan) {
        if (plan.rects) setRects(plan.source, plan.dest, plan.target);
        videoContext->VideoProcessorSetStreamRotation(
            processor.get(), 0, plan.turns != 0,
            static_cast<D3D11_VIDEO_PROCESSOR_ROTATION>(D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY + plan.turns));
    }
    static constexpr Plan kPlans[] = {
        {"same size", kWidth & ~1, kHeight, 0, false, {}, {}, {}},
        {"scaled, letterboxed", 320, 180, 0, true, {0, 0, kWidth, kHeight}, {0, 7, 320, 173}, {0, 0, 320, 180}},
        {"turned a quarter", kHeight, kWidth & ~1, 1, false, {}, {}, {}},
        {"turned half", kWidth & ~1, kHeight, 2, false, {}, {}, {}},
        {"turned three quarters, scaled", 160, 200, 3, false, {}, {}, {}},
    };
};

// The whole conversion, then a partial one after the pieces change, into a
// texture that keeps the picture: each split as one band makes it.
TEST_F(ConversionSplit, WholeAndPartialConversionsMatchOneBandForEveryPlan) {
    for (const Plan& plan : kPlans) {
        SCOPED_TRACE(plan.what);
        apply(plan);
        std::vector<CP<ID3D11Texture2D>> wholes, partials;
        for (int bands = 1; bands <= platform::base::kMostBands; ++bands) {
            SCOPED_TRACE(testing::Message() << bands << " bands");
            BandCountOverride split(bands);
            std::mt19937 random{5};
            CP<ID3D11Texture2D> input = bgraTexture(desktop(kWidth, kHeight, 9));
            CP<ID3D11VideoProcessorInputView> inView = inputView(input.get());
            CP<ID3D11Texture2D> whole = nv12Texture(plan.outWidth, plan.outHeight);
            CP<ID3D11VideoProcessorOutputView> wholeView = outputView(whole.get());
            ASSERT_EQ(blit(inView.get(), wholeView.get()), S_OK);
            CP<ID3D11Texture2D> kept = nv12Texture(plan.outWidth, plan.outHeight);
            CP<ID3D11VideoProcessorOutputView> keptView = outputView(kept.get());
            ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
            for (const Area& piece : kPieces) paint(*pixels(input.get()), piece, random);
            ASSERT_EQ(blit(inView.get(), keptView.get()), S_OK);
            wholes.push_back(std::move(whole));
            partials.push_back(std::move(kept));
        }
        for (std::size_t i = 1; i < wholes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << i + 1 << " bands");
            EXPECT_TRUE(sameStorage(*pixels(wholes[i].get()), *pixels(wholes[0].get())));
            EXPECT_TRUE(sameStorage(*pixels(partials[i].get()), *pixels(partials[0].get())));
        }
    }
}

// The marker's flags for a picture whose changes lie on and beside
// macroblock edges, and for one it must compare whole.
TEST(BandSplit, TheMarkersFlagsMatchOneBand) {
    constexpr std::uint32_t kW = 200, kH = 118;  // partial edge macroblocks both ways
    const D3D11_TEXTURE2D_DESC desc = nv12TextureDesc(kW, kH, D3D11_USAGE_DEFAULT, 0, 0);
    std::vector<std::vector<std::uint8_t>> flagsPerSplit;
    for (int bands = 1; bands <= platform::base::kMostBands; ++bands) {
        SCOPED_TRACE(testing::Message() << bands << " bands");
        BandCountOverride split(bands);
        std::mt19937 random{17};
        CP<Texture> t;
        t.attach(Texture::create(desc, nullptr));
        std::uint8_t* all = t->writableData();
        for (std::size_t i = 0; i < t->size(); ++i) all[i] = static_cast<std::uint8_t>(random());
        const platform::mf::Nv12Picture picture{t->row(0), t->rowPitch(), t->chromaRow(0), t->rowPitch(), t.get()};
        platform::mf::ConstantMacroblocks marker;
        std::vector<std::uint8_t> flags(platform::mf::ConstantMacroblocks::macroblocks(kW, kH));
        std::vector<std::uint8_t> seen;
        marker.mark(picture, kW, kH, 1, flags.data());
        // One byte changed per piece corner, recorded: the marker compares
        // only the macroblocks the record names.
        for (const Area& piece : kPieces) {
            const Area corner{std::min<UINT>(piece.left, kW - 1), piece.top, std::min<UINT>(piece.left, kW - 1) + 1,
                              piece.top + 1};
            t->unrecordedRow(corner.top)[corner.left] ^= 0x5a;
            t->noteWritten(corner);
        }
        marker.mark(picture, kW, kH, 1, flags.data());
        seen.insert(seen.end(), flags.begin(), flags.end());
        // Then an unrecorded write: every macroblock is compared.
        t->writableRow(kH + 3)[77] ^= 0x33;
        marker.mark(picture, kW, kH, 1, flags.data());
        seen.insert(seen.end(), flags.begin(), flags.end());
        flagsPerSplit.push_back(seen);
    }
    for (std::size_t i = 1; i < flagsPerSplit.size(); ++i) EXPECT_EQ(flagsPerSplit[i], flagsPerSplit[0]) << i + 1;
}

// A part that starts band work of its own (a copy inside a conversion, say)
// must neither deadlock on the workers that run the outer job nor lose a
// part of either job. Run on a thread of its own, so that a hang fails the
// test instead of stopping the run.
TEST(BandSplit, ABandJobThatStartsBandWorkOfItsOwnFinishesEveryPart) {
    std::atomic<int> outer{0}, inner{0};
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread run([&] {
        platform::base::runInBands(4, [&](int) {
            ++outer;
            platform::base::runInBands(3, [&](int) { ++inner; });
        });
        finished.set_value();
    });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "nested band work did not finish";
        std::_Exit(1);
    }
    run.join();
    EXPECT_EQ(outer.load(), 4);
    EXPECT_EQ(inner.load(), 12);
}

}  // namespace

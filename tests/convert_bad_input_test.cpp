// The video processor refuses what it cannot work on with a status, clips
// what reaches past a surface, and never touches memory outside a buffer
// (the sanitizer build watches the last case).
#include <gtest/gtest.h>

#include "convert_fixture.h"

namespace {

using namespace convert_test;

class ConvertBadInput : public ProcessorTest {};

TEST_F(ConvertBadInput, ViewsOnTexturesOfTheWrongKindAreRefused) {
    CP<ID3D11Texture2D> bgra = bgraTexture(flat(64, 32, 1, 2, 3));
    CP<ID3D11Texture2D> nv12 = nv12Texture(64, 32);
    CP<ID3D11Texture2D> staging = nv12Texture(64, 32, 0);
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC in{};
    in.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC out{};
    out.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    CP<ID3D11VideoProcessorInputView> inView;
    CP<ID3D11VideoProcessorOutputView> outView;
    EXPECT_EQ(video->CreateVideoProcessorInputView(nv12.get(), enumerator.get(), &in, inView.put()), E_INVALIDARG);
    EXPECT_EQ(video->CreateVideoProcessorOutputView(bgra.get(), enumerator.get(), &out, outView.put()), E_INVALIDARG);
    EXPECT_EQ(video->CreateVideoProcessorOutputView(staging.get(), enumerator.get(), &out, outView.put()),
              E_INVALIDARG);
    EXPECT_EQ(video->CreateVideoProcessorInputView(nullptr, enumerator.get(), &in, inView.put()), E_INVALIDARG);
    EXPECT_FALSE(inView);
    EXPECT_FALSE(outView);
    in.Texture2D.MipSlice = 1;
    EXPECT_EQ(video->CreateVideoProcessorInputView(bgra.get(), enumerator.get(), &in, inView.put()), E_INVALIDARG);
    EXPECT_EQ(video->CreateVideoProcessor(enumerator.get(), 1, processor.put()), E_INVALIDARG);
}

TEST_F(ConvertBadInput, BltRefusesMissingOrBadStreams) {
    CP<ID3D11Texture2D> in = bgraTexture(flat(64, 32, 1, 2, 3));
    CP<ID3D11Texture2D> out = nv12Texture(64, 32);
    CP<ID3D11VideoProcessorInputView> inView = inputView(in.get());
    CP<ID3D11VideoProcessorOutputView> outView = outputView(out.get());
    D3D11_VIDEO_PROCESSOR_STREAM streams[2]{};
    streams[0].Enable = TRUE;
    EXPECT_EQ(videoContext->VideoProcessorBlt(processor.get(), outView.get(), 0, 1, streams), E_INVALIDARG);
    streams[0].pInputSurface = inView.get();
    streams[1] = streams[0];
    EXPECT_EQ(videoContext->VideoProcessorBlt(processor.get(), outView.get(), 0, 0, streams), E_INVALIDARG);
    EXPECT_EQ(videoContext->VideoProcessorBlt(processor.get(), outView.get(), 0, 2, streams), E_INVALIDARG);
    EXPECT_EQ(videoContext->VideoProcessorBlt(processor.get(), nullptr, 0, 1, streams), E_INVALIDARG);
    EXPECT_EQ(videoContext->VideoProcessorBlt(nullptr, outView.get(), 0, 1, streams), E_INVALIDARG);
    // An empty or inverted source rectangle, or one wholly off the surface.
    for (RECT r : {RECT{10, 10, 10, 20}, RECT{20, 5, 10, 30}, RECT{64, 0, 100, 32}, RECT{-50, -50, 0, 0}}) {
        videoContext->VideoProcessorSetStreamSourceRect(processor.get(), 0, TRUE, &r);
        EXPECT_EQ(blit(inView.get(), outView.get()), E_INVALIDARG);
    }
    RECT huge{0, 0, 1 << 30, 10};
    videoContext->VideoProcessorSetStreamSourceRect(processor.get(), 0, FALSE, nullptr);
    videoContext->VideoProcessorSetStreamDestRect(processor.get(), 0, TRUE, &huge);
    EXPECT_EQ(blit(inView.get(), outView.get()), E_INVALIDARG);
}

TEST_F(ConvertBadInput, RectanglesPastTheSurfacesAreClipped) {
    // Source, destination and target rectangles reaching past every edge,
    // with odd coordinates, on buffers without spare room.
    struct Case {
        RECT source, dest, target;
    };
    const Case cases[] = {
        {{-20, -20, 100, 100}, {-7, -3, 90, 70}, {-5, -5, 200, 200}},
        {{10, 10, 11, 11}, {0, 0, 64, 32}, {0, 0, 64, 32}},  // one pixel spread everywhere
        {{0, 0, 64, 32}, {63, 31, 64, 32}, {0, 0, 64, 32}},  // one pixel drawn
        {{0, 0, 64, 32}, {30, 10, 30, 20}, {0, 0, 64, 32}},  // empty dest: background only
        {{0, 0, 64, 32}, {0, 0, 64, 32}, {70, 0, 90, 32}},   // target off the surface
        {{0, 0, 64, 32}, {-1000000, 0, 1000000, 32}, {1, 1, 63, 31}},
    };
    for (const Case& c : cases) {
        CP<ID3D11Texture2D> in = bgraTexture(desktop(64, 32));
        CP<ID3D11Texture2D> out = nv12Texture(64, 32);
        setRects(c.source, c.dest, c.target);
        EXPECT_EQ(blit(inputView(in.get()).get(), outputView(out.get()).get()), S_OK);
    }
}

TEST_F(ConvertBadInput, OutsideTheTargetNothingIsWritten) {
    CP<ID3D11Texture2D> in = bgraTexture(flat(64, 32, 255, 255, 255));
    CP<ID3D11Texture2D> out = nv12Texture(64, 32);
    platform::d3d::Texture* t = pixels(out.get());
    std::memset(t->writableData(), 7, t->size());
    setRects(RECT{0, 0, 64, 32}, RECT{8, 8, 24, 24}, RECT{4, 4, 40, 28});
    ASSERT_EQ(blit(inputView(in.get()).get(), outputView(out.get()).get()), S_OK);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inTarget = x >= 4 && x < 40 && y >= 4 && y < 28;
            const bool inDest = x >= 8 && x < 24 && y >= 8 && y < 24;
            const int expected = !inTarget ? 7 : inDest ? 235 : 16;
            ASSERT_EQ(t->row(y)[x], expected) << x << "," << y;
        }
}

TEST_F(ConvertBadInput, EachCallFailsThroughTheFaultPlan) {
    CP<ID3D11Texture2D> in = bgraTexture(flat(64, 32, 1, 2, 3));
    CP<ID3D11Texture2D> out = nv12Texture(64, 32);
    const HRESULT refused = hresultOf(0x887A0001u);
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
    content.InputWidth = content.OutputWidth = 64;
    content.InputHeight = content.OutputHeight = 32;
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc{};
    inDesc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc{};
    outDesc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    CP<ID3D11VideoProcessorEnumerator> e;
    CP<ID3D11VideoProcessor> p;
    CP<ID3D11VideoProcessorInputView> iv;
    CP<ID3D11VideoProcessorOutputView> ov;
    CP<ID3D11VideoContext1> c1;
    platform::faults::failAlways("ID3D11VideoDevice::CreateVideoProcessorEnumerator", refused);
    platform::faults::failAlways("ID3D11VideoDevice::CreateVideoProcessor", refused);
    platform::faults::failAlways("ID3D11VideoDevice::CreateVideoProcessorInputView", refused);
    platform::faults::failAlways("ID3D11VideoDevice::CreateVideoProcessorOutputView", refused);
    platform::faults::failAlways("ID3D11VideoContext::QueryInterface(ID3D11VideoContext1)", refused);
    EXPECT_EQ(video->CreateVideoProcessorEnumerator(&content, e.put()), refused);
    EXPECT_EQ(video->CreateVideoProcessor(enumerator.get(), 0, p.put()), refused);
    EXPECT_EQ(video->CreateVideoProcessorInputView(in.get(), enumerator.get(), &inDesc, iv.put()), refused);
    EXPECT_EQ(video->CreateVideoProcessorOutputView(out.get(), enumerator.get(), &outDesc, ov.put()), refused);
    EXPECT_EQ(videoContext->QueryInterface(iidOf<ID3D11VideoContext1>(), c1.putVoid()), refused);
    EXPECT_FALSE(e || p || iv || ov || c1);
    platform::faults::clear();
    platform::faults::failOn("ID3D11VideoContext::VideoProcessorBlt", 1, refused);
    CP<ID3D11VideoProcessorInputView> inView = inputView(in.get());
    CP<ID3D11VideoProcessorOutputView> outView = outputView(out.get());
    EXPECT_EQ(blit(inView.get(), outView.get()), refused);
    EXPECT_EQ(blit(inView.get(), outView.get()), S_OK);
}

}  // namespace

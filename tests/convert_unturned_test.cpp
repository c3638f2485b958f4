// A rotated monitor on a video processor whose driver cannot turn the
// picture (no D3D11_VIDEO_PROCESSOR_FEATURE_CAPS_ROTATION): one warning
// line, and the frame is shown as the monitor sends it, scaled with its
// aspect ratio kept into the picture with black bars, byte for byte what
// the processor makes of it with those rectangles; never stretched. With
// the cap, the processor is told to turn and no line is written. The
// sender's capture and conversion on a rotated simulated monitor.
#include <cstring>

#include "convert/letterbox.h"
#include "platform/interface_id.h"
#include "convert/stream_rotation.h"
#include "sender_sim_fixture.h"

namespace {

class UnturnedPicture : public sendertest::SimSender {
protected:
    void TearDown() override {
        platform::faults::clear();
        SimSender::TearDown();
    }
    // A portrait monitor: its frames come 64 x 48, the picture is 48 x 64.
    std::vector<std::string> setUp(bool cap) {
        display.adapter(L"Simulated GPU", 0x8086)
            .output(L"DISPLAY1", {0, 0, 48, 64})
            .rotation(DXGI_MODE_ROTATION_ROTATE90);
        if (!cap) platform::faults::failAlways("VideoProcessor:rotation", 1);
        s.options.device = L"DISPLAY1";
        s.options.copy = true;
        StderrCapture log;
        EXPECT_TRUE(s.initCapture());
        EXPECT_TRUE(s.initConvert());
        return log.lines();
    }
    // The frame: a gradient, so that a stretch and a letterbox differ.
    void paintFrame() {
        platform::d3d::Texture* t = platform::d3d::textureFrom(s.desktopTexture.get());
        for (UINT y = 0; y < t->height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(t->writableRow(y));
            for (UINT x = 0; x < t->width(); ++x) row[x] = 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0x40;
        }
        s.d3dContext->CopyResource(s.composeTexture.get(), s.desktopTexture.get());
    }
    HRESULT blit(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* target) {
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = s.vpInputView.get();
        return s.videoContext->VideoProcessorBlt(processor, target, 0, 1, &stream);
    }
};

TEST_F(UnturnedPicture, WithoutTheCapTheFrameIsLetterboxedAsItComesWithOneLine) {
    const std::vector<std::string> lines = setUp(false);
    const std::string warning =
        "warning: the video processor cannot turn the picture; it is shown as the monitor sends it";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1);
    EXPECT_FALSE(s.processorTurns);
    EXPECT_EQ(s.pictureWidth, 48);
    EXPECT_EQ(s.pictureHeight, 64);
    paintFrame();
    ASSERT_EQ(blit(s.videoProcessor.get(), s.vpOutputView.get()), S_OK);

    // The reference: the unturned frame into its letterbox, by a processor
    // of its own.
    CP<ID3D11VideoProcessor> reference;
    ASSERT_EQ(s.videoDevice->CreateVideoProcessor(s.vpEnumerator.get(), 0, reference.put()), S_OK);
    const RECT source{0, 0, 64, 48};
    const RECT dest = letterbox(48, 64, 64, 48);
    const RECT target{0, 0, 48, 64};
    EXPECT_EQ(dest.right - dest.left, 48);
    EXPECT_LT(dest.bottom - dest.top, 64) << "bars above and below";
    D3D11_VIDEO_COLOR black{};
    black.RGBA = D3D11_VIDEO_COLOR_RGBA{0.0f, 0.0f, 0.0f, 1.0f};
    s.videoContext->VideoProcessorSetStreamAutoProcessingMode(reference.get(), 0, FALSE);
    s.videoContext->VideoProcessorSetStreamSourceRect(reference.get(), 0, TRUE, &source);
    s.videoContext->VideoProcessorSetStreamDestRect(reference.get(), 0, TRUE, &dest);
    s.videoContext->VideoProcessorSetOutputTargetRect(reference.get(), TRUE, &target);
    s.videoContext->VideoProcessorSetOutputBackgroundColor(reference.get(), FALSE, &black);
    CP<ID3D11VideoContext1> context1;
    ASSERT_EQ(s.videoContext->QueryInterface(iidOf<ID3D11VideoContext1>(), context1.putVoid()), S_OK);
    context1->VideoProcessorSetStreamColorSpace1(reference.get(), 0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    context1->VideoProcessorSetOutputColorSpace1(reference.get(), DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
    D3D11_TEXTURE2D_DESC desc{};
    s.nv12Texture->GetDesc(&desc);
    CP<ID3D11Texture2D> expected;
    ASSERT_EQ(s.d3dDevice->CreateTexture2D(&desc, nullptr, expected.put()), S_OK);
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC viewDesc{};
    viewDesc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    CP<ID3D11VideoProcessorOutputView> view;
    ASSERT_EQ(
        s.videoDevice->CreateVideoProcessorOutputView(expected.get(), s.vpEnumerator.get(), &viewDesc, view.put()),
        S_OK);
    ASSERT_EQ(blit(reference.get(), view.get()), S_OK);
    const platform::d3d::Texture* got = platform::d3d::textureFrom(s.nv12Texture.get());
    const platform::d3d::Texture* want = platform::d3d::textureFrom(expected.get());
    for (UINT r = 0; r < got->storageRows(); ++r)
        ASSERT_EQ(std::memcmp(got->row(r), want->row(r), got->width()), 0) << "storage row " << r;

    // Set again (a new mode of the same turned monitor): no second line.
    StderrCapture again;
    setStreamRotation(s);
    EXPECT_TRUE(again.lines().empty());
}

TEST_F(UnturnedPicture, WithTheCapTheProcessorTurnsWithoutALine) {
    const std::vector<std::string> lines = setUp(true);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("warning: the video processor", 0) == 0; }),
              0);
    EXPECT_TRUE(s.processorTurns);
    EXPECT_TRUE(s.streamRotated);
}

}  // namespace

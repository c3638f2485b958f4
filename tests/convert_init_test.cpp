// The conversion set-up on the real (system-memory) device: the failure
// line of each common step, the colour-space warning, the fall-back to the
// readback path with what was made kept, and --copy.
#include <gtest/gtest.h>

#include "convert_sender_fixture.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/video/video_objects.h"

namespace {

using convert_test::SenderConvertTest;
using Lines = std::vector<std::string>;

const HRESULT kRefused = hresultOf(0x887A0004u);

class InitConvert : public SenderConvertTest {};

TEST_F(InitConvert, MakesBothPathsAndChoosesZeroCopy) {
    Lines lines;
    ASSERT_TRUE(initConvert(&lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(sender->zeroCopy);
    Sender& s = *sender;
    EXPECT_TRUE(s.videoDevice && s.videoContext && s.vpEnumerator && s.videoProcessor && s.nv12Texture &&
                s.stagingTexture && s.vpInputView && s.vpOutputView && s.deviceManager);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(s.ringTextures[k] && s.ringViews[k]) << k;

    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
    ASSERT_EQ(s.vpEnumerator->GetVideoProcessorContentDesc(&content), S_OK);
    EXPECT_EQ(content.InputWidth, 1920u);
    EXPECT_EQ(content.OutputHeight, 1080u);
    EXPECT_EQ(content.InputFrameRate.Numerator, 60u);
    EXPECT_EQ(content.OutputFrameRate.Denominator, 1u);
    EXPECT_FALSE(platform::video::processorFrom(s.videoProcessor.get())->autoProcessing)
        << "no processing of the driver's own";

    D3D11_TEXTURE2D_DESC desc{};
    s.stagingTexture->GetDesc(&desc);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_STAGING);
    EXPECT_EQ(desc.CPUAccessFlags, D3D11_CPU_ACCESS_READ);
    s.ringTextures[3]->GetDesc(&desc);
    EXPECT_EQ(desc.BindFlags, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_NV12);

    // The device manager holds the device, which is now protected.
    HANDLE h = nullptr;
    ASSERT_EQ(s.deviceManager->OpenDeviceHandle(&h), S_OK);
    CP<ID3D11Device> held;
    ASSERT_EQ(s.deviceManager->GetVideoService(h, iidOf<ID3D11Device>(), held.putVoid()), S_OK);
    EXPECT_EQ(held.get(), s.d3dDevice.get());
    s.deviceManager->CloseDeviceHandle(h);
    CP<ID3D11Multithread> multithread;
    ASSERT_EQ(s.d3dDevice->QueryInterface(iidOf<ID3D11Multithread>(), multithread.putVoid()), S_OK);
    EXPECT_TRUE(multithread->GetMultithreadProtected());

    // Pictures go into the readback target and every ring texture, in BT.709.
    platform::d3d::Texture* compose = platform::d3d::textureFrom(s.composeTexture.get());
    for (UINT y = 0; y < 1080; ++y)
        for (UINT x = 0; x < 1920; ++x) compose->writableRow(y)[4 * x + 2] = 255;  // red
    EXPECT_EQ(blit(s.vpOutputView.get()), S_OK);
    EXPECT_EQ(platform::d3d::textureFrom(s.nv12Texture.get())->row(500)[700], 63);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(blit(s.ringViews[k].get()), S_OK);
        EXPECT_EQ(platform::d3d::textureFrom(s.ringTextures[k].get())->chromaRow(100)[1], 240);
    }
}

TEST_F(InitConvert, EachCommonStepLogsItsFailure) {
    struct Case {
        const char* call;
        int nth;
        const char* line;
    };
    const Case cases[] = {
        {"ID3D11Device::QueryInterface(ID3D11VideoDevice)", 1, "no video device"},
        {"ID3D11DeviceContext::QueryInterface(ID3D11VideoContext)", 1, "no video context"},
        {"ID3D11VideoDevice::CreateVideoProcessorEnumerator", 1, "no video processor enumerator"},
        {"ID3D11VideoDevice::CreateVideoProcessor", 1, "no video processor"},
        {"ID3D11Device::CreateTexture2D", 1, "GPU cannot make NV12 render targets"},
        {"ID3D11Device::CreateTexture2D", 2, "cannot create staging texture"},
        {"ID3D11VideoDevice::CreateVideoProcessorInputView", 1, "no input view"},
        {"ID3D11VideoDevice::CreateVideoProcessorOutputView", 1, "no output view"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        platform::faults::failOn(c.call, c.nth, kRefused);
        Lines lines;
        EXPECT_FALSE(initConvert(&lines));
        EXPECT_EQ(lines, Lines{c.line});
        EXPECT_FALSE(sender->zeroCopy);
        EXPECT_FALSE(sender->deviceManager);
    }
}

TEST_F(InitConvert, WithoutColourSpaceControlItWarnsAndGoesOn) {
    platform::faults::failOn("ID3D11VideoContext::QueryInterface(ID3D11VideoContext1)", 1, E_NOINTERFACE);
    Lines lines;
    ASSERT_TRUE(initConvert(&lines));
    EXPECT_EQ(lines, Lines{"warning: colour space control unavailable, colours may be slightly off"});
    EXPECT_TRUE(sender->zeroCopy);
    // The processor's own colour spaces: BT.601 luma for red.
    platform::d3d::Texture* compose = platform::d3d::textureFrom(sender->composeTexture.get());
    for (UINT x = 0; x < 1920; ++x) compose->writableRow(0)[4 * x + 2] = 255, compose->writableRow(1)[4 * x + 2] = 255;
    ASSERT_EQ(blit(sender->vpOutputView.get()), S_OK);
    EXPECT_EQ(platform::d3d::textureFrom(sender->nv12Texture.get())->row(0)[10], 81);
}

TEST_F(InitConvert, AnyZeroCopyFailureFallsBackToReadback) {
    struct Case {
        const char* call;
        int nth;
        int textures, views;  // ring textures and views that exist afterwards
        bool manager;
    };
    const Case cases[] = {
        {"ID3D11Device::CreateTexture2D", 3, 0, 0, false},
        {"ID3D11VideoDevice::CreateVideoProcessorOutputView", 2, 1, 0, false},
        {"ID3D11Device::CreateTexture2D", 5, 2, 2, false},  // the third ring texture
        {"ID3D11VideoDevice::CreateVideoProcessorOutputView", 5, 4, 3, false},
        {"MFCreateDXGIDeviceManager", 1, 4, 4, false},
        {"IMFDXGIDeviceManager::ResetDevice", 1, 4, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " #" << c.nth);
        SetUp();
        platform::faults::failOn(c.call, c.nth, kRefused);
        Lines lines;
        EXPECT_TRUE(initConvert(&lines));
        EXPECT_EQ(lines, Lines{"zero-copy not available; using the readback path"});
        Sender& s = *sender;
        EXPECT_FALSE(s.zeroCopy);
        EXPECT_TRUE(s.nv12Texture && s.stagingTexture && s.vpOutputView && s.vpInputView);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(static_cast<bool>(s.ringTextures[k]), k < c.textures) << k;
            EXPECT_EQ(static_cast<bool>(s.ringViews[k]), k < c.views) << k;
        }
        EXPECT_EQ(static_cast<bool>(s.deviceManager), c.manager);
        // The readback path converts.
        EXPECT_EQ(blit(s.vpOutputView.get()), S_OK);
    }
}

TEST_F(InitConvert, ThirdRingTextureRefusedKeepsTheFirstTwo) {
    platform::faults::failOn("ID3D11Device::CreateTexture2D", 5, E_OUTOFMEMORY);
    Lines lines;
    ASSERT_TRUE(initConvert(&lines));
    EXPECT_EQ(lines, Lines{"zero-copy not available; using the readback path"});
    EXPECT_FALSE(sender->zeroCopy);
    EXPECT_TRUE(sender->ringTextures[0] && sender->ringViews[0] && sender->ringTextures[1] && sender->ringViews[1]);
    EXPECT_FALSE(sender->ringTextures[2] || sender->ringViews[2] || sender->ringTextures[3] || sender->ringViews[3]);
    EXPECT_FALSE(sender->deviceManager);
}

TEST_F(InitConvert, MultithreadQueryRefusedIsPassedOver) {
    platform::faults::failAlways("ID3D11Device::QueryInterface(ID3D11Multithread)", E_NOINTERFACE);
    Lines lines;
    ASSERT_TRUE(initConvert(&lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(sender->zeroCopy);
}

TEST_F(InitConvert, CopyOptionUsesOnlyTheReadbackPath) {
    sender->options.copy = true;
    Lines lines;
    ASSERT_TRUE(initConvert(&lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(sender->zeroCopy);
    EXPECT_FALSE(sender->deviceManager);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(sender->ringTextures[k] || sender->ringViews[k]);
    EXPECT_TRUE(sender->nv12Texture && sender->stagingTexture && sender->vpOutputView);
    CP<ID3D11Multithread> multithread;
    ASSERT_EQ(sender->d3dDevice->QueryInterface(iidOf<ID3D11Multithread>(), multithread.putVoid()), S_OK);
    EXPECT_FALSE(multithread->GetMultithreadProtected());
}

TEST_F(InitConvert, OddDesktopFillsTheWholePictureAtFirst) {
    setDesktop(1365, 768);
    sender->pictureWidth = 1364;
    sender->pictureHeight = 768;
    Lines lines;
    ASSERT_TRUE(initConvert(&lines));
    platform::d3d::Texture* compose = platform::d3d::textureFrom(sender->composeTexture.get());
    std::memset(compose->writableData(), 255, compose->size());  // white, no bars
    ASSERT_EQ(blit(sender->vpOutputView.get()), S_OK);
    platform::d3d::Texture* out = platform::d3d::textureFrom(sender->nv12Texture.get());
    for (int y : {0, 767})
        for (int x : {0, 1363}) EXPECT_EQ(out->row(y)[x], 235) << x << "," << y;
}

}  // namespace

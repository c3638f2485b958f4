// Following a new desktop size: Sender::resizeCapture on the real device
// with a duplication and an output that report fixed descriptions (the
// letterbox rectangles are in letterbox_test.cpp).
#include <gtest/gtest.h>

#include "convert/letterbox.h"
#include "convert_reference.h"
#include "convert_sender_fixture.h"
#include "platform/linux/d3d/texture.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "platform/test_clock.h"

namespace {

using convert_test::SenderConvertTest;
using Lines = std::vector<std::string>;

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A duplication and an output with fixed descriptions.
class FixedDuplication final : public IDXGIOutputDuplication, public IDXGIOutput1 {
public:
    UINT width = 0, height = 0;
    RECT desktop{0, 0, 0, 0};
    HRESULT outputStatus = S_OK;

    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    void GetDesc(DXGI_OUTDUPL_DESC* desc) override {
        *desc = DXGI_OUTDUPL_DESC{};
        desc->ModeDesc.Width = width;
        desc->ModeDesc.Height = height;
        desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    }
    HRESULT AcquireNextFrame(UINT, DXGI_OUTDUPL_FRAME_INFO*, IDXGIResource**) override { return E_NOTIMPL; }
    HRESULT ReleaseFrame() override { return E_NOTIMPL; }
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (FAILED(outputStatus)) return outputStatus;
        *desc = DXGI_OUTPUT_DESC{};
        desc->DesktopCoordinates = desktop;
        return S_OK;
    }
    HRESULT DuplicateOutput(IUnknown*, IDXGIOutputDuplication**) override { return E_NOTIMPL; }

private:
    ULONG refs_ = 1;
};

class ResizeCapture : public SenderConvertTest {
protected:
    void SetUp() override {
        SenderConvertTest::SetUp();
        sender->options.copy = true;
        Lines lines;
        ASSERT_TRUE(initConvert(&lines));
        sender->desktopRect = RECT{0, 0, 1920, 1080};
        screen.width = 1920;
        screen.height = 1080;
        screen.desktop = RECT{1920, 0, 3200, 1024};
        sender->duplication.attach(static_cast<IDXGIOutputDuplication*>(&screen));
        sender->dxgiOutput.attach(static_cast<IDXGIOutput1*>(&screen));
        screen.AddRef();
    }
    void TearDown() override {
        sender->duplication.detach();
        sender->dxgiOutput.detach();
        SenderConvertTest::TearDown();
    }
    bool resize(bool* changed, Lines* lines) {
        StderrCapture capture;
        bool ok = sender->resizeCapture(*changed);
        *lines = capture.lines();
        return ok;
    }
    // Converts a white desktop and returns the luma of the picture.
    platform::d3d::Texture* convertWhite() {
        platform::d3d::Texture* compose = platform::d3d::textureFrom(sender->composeTexture.get());
        std::memset(compose->writableData(), 255, compose->size());
        EXPECT_EQ(blit(sender->vpOutputView.get()), S_OK);
        return platform::d3d::textureFrom(sender->nv12Texture.get());
    }
    FixedDuplication screen;
};

TEST_F(ResizeCapture, SameSizeKeepsTheTexturesAndTakesTheMonitorsNewPlace) {
    ID3D11Texture2D* before = sender->composeTexture.get();
    sender->desktopRect = RECT{5, 5, 6, 6};
    screen.desktop = RECT{1280, 0, 3200, 1080};  // moved, same size
    bool changed = true;
    Lines lines;
    EXPECT_TRUE(resize(&changed, &lines));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(sender->composeTexture.get(), before);
    EXPECT_TRUE(sender->desktopRect == (RECT{1280, 0, 3200, 1080}));
}

TEST_F(ResizeCapture, NewSizeMakesTexturesAndLetterboxes) {
    screen.width = 1280;
    screen.height = 1024;
    bool changed = false;
    Lines lines;
    ASSERT_TRUE(resize(&changed, &lines));
    EXPECT_TRUE(changed);
    EXPECT_EQ(lines, Lines{"screen size changed from 1920x1080 to 1280x1024: scaled into the 1920x1080 picture"});
    EXPECT_EQ(sender->desktopWidth, 1280);
    EXPECT_EQ(sender->desktopHeight, 1024);
    EXPECT_TRUE(sender->desktopRect == screen.desktop);
    for (ID3D11Texture2D* t : {sender->desktopTexture.get(), sender->composeTexture.get()}) {
        D3D11_TEXTURE2D_DESC d{};
        t->GetDesc(&d);
        EXPECT_EQ(d.Width, 1280u);
        EXPECT_EQ(d.Height, 1024u);
        EXPECT_EQ(d.BindFlags, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
        EXPECT_EQ(d.MiscFlags, t == sender->composeTexture.get() ? D3D11_RESOURCE_MISC_GDI_COMPATIBLE : 0u);
    }
    // Bars left and right (284 and 286 columns wide), the picture between.
    platform::d3d::Texture* out = convertWhite();
    for (int y : {0, 539, 1079}) {
        EXPECT_EQ(out->row(y)[283], 16);
        EXPECT_EQ(out->row(y)[284], 235);
        EXPECT_EQ(out->row(y)[1633], 235);
        EXPECT_EQ(out->row(y)[1634], 16);
    }
}

TEST_F(ResizeCapture, BackToAnOddStartSizeLeavesTheBottomRowsBlack) {
    // Started at 1365 x 768 (picture 1364 x 768), went elsewhere, came back.
    SetUp();
    setDesktop(1365, 768);
    sender->pictureWidth = 1364;
    sender->pictureHeight = 768;
    sender->vpOutputView.reset();
    sender->nv12Texture.reset();
    Lines lines;
    sender->options.copy = true;
    ASSERT_TRUE(initConvert(&lines));
    bool changed = false;
    screen.width = 1024;
    screen.height = 768;
    ASSERT_TRUE(resize(&changed, &lines));
    screen.width = 1365;
    ASSERT_TRUE(resize(&changed, &lines));
    EXPECT_TRUE(changed);
    EXPECT_EQ(lines, Lines{"screen size changed from 1024x768 to 1365x768: scaled into the 1364x768 picture"});
    platform::d3d::Texture* out = convertWhite();
    EXPECT_EQ(out->row(765)[700], 235);
    EXPECT_EQ(out->row(766)[700], 16);
    EXPECT_EQ(out->row(767)[0], 16);
    EXPECT_EQ(out->chromaRow(383)[700], 128);
}

TEST_F(ResizeCapture, LetterboxedDesktopAgainstTheReference) {
    // 1366 x 768 into the 1920 x 1080 picture, set up by resizeCapture.
    screen.width = 1366;
    screen.height = 768;
    bool changed = false;
    Lines lines;
    ASSERT_TRUE(resize(&changed, &lines));
    const convert_test::Image img = convert_test::desktop(1366, 768, 21);
    platform::d3d::Texture* compose = platform::d3d::textureFrom(sender->composeTexture.get());
    for (int y = 0; y < 768; ++y) std::memcpy(compose->writableRow(y), img.at(0, y), 1366 * 4);
    ASSERT_EQ(blit(sender->vpOutputView.get()), S_OK);
    const auto ref = convert_test::toYuv(
        convert_test::compose(img, RECT{0, 0, 1366, 768}, RECT{0, 0, 1920, 1078}, 1920, 1080, {0, 0, 0}), 1920, 1080);
    platform::d3d::Texture* out = platform::d3d::textureFrom(sender->nv12Texture.get());
    EXPECT_LE(convert_test::maxError(ref, out->row(0), out->chromaRow(0), out->rowPitch()), 2.0);
    for (int x = 0; x < 1920; ++x) ASSERT_TRUE(out->row(1078)[x] == 16 && out->row(1079)[x] == 16) << x;
}

TEST_F(ResizeCapture, OutputDescriptionRefusedKeepsTheOldRectangle) {
    screen.outputStatus = DXGI_ERROR_ACCESS_LOST;
    screen.width = 2560;
    screen.height = 1440;
    bool changed = false;
    Lines lines;
    ASSERT_TRUE(resize(&changed, &lines));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(sender->desktopRect == (RECT{0, 0, 1920, 1080}));
    // Same aspect ratio: the picture is filled exactly.
    platform::d3d::Texture* out = convertWhite();
    EXPECT_EQ(out->row(0)[0], 235);
    EXPECT_EQ(out->row(1079)[1919], 235);
}

TEST_F(ResizeCapture, EachStepLogsItsFailure) {
    struct Case {
        const char* call;
        int nth;
        const char* line;
        bool desktop, compose;  // what exists afterwards
    };
    const Case cases[] = {
        {"ID3D11Device::CreateTexture2D", 1, "cannot create desktop texture for the new size", false, false},
        {"ID3D11Device::CreateTexture2D", 2, "cannot create compose texture for the new size", true, false},
        {"ID3D11VideoDevice::CreateVideoProcessorInputView", 1, "no input view for the new size", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        screen.width = 1280;
        screen.height = 720;
        platform::faults::failOn(c.call, c.nth, E_OUTOFMEMORY);
        bool changed = true;
        Lines lines;
        EXPECT_FALSE(resize(&changed, &lines));
        EXPECT_FALSE(changed);
        EXPECT_EQ(lines, Lines{c.line});
        EXPECT_EQ(static_cast<bool>(sender->desktopTexture), c.desktop);
        EXPECT_EQ(static_cast<bool>(sender->composeTexture), c.compose);
        EXPECT_FALSE(sender->vpInputView);
        EXPECT_EQ(sender->desktopWidth, 1920);
        EXPECT_EQ(sender->desktopHeight, 1080);
        EXPECT_TRUE(sender->desktopRect == screen.desktop);
    }
}

TEST(ResizeCaptureSim, NewModeOfTheSimulatedMonitor) {
    // Capture and conversion set up on the simulated display, then the
    // monitor takes a new mode: the duplication is lost and made again, as
    // the streaming loop does, and the new size is picked up.
    struct TestClock {
        TestClock() { platform::testclock::install(); }
        ~TestClock() { platform::testclock::uninstall(); }
    } clock;
    {
        sim::Display display;
        display.adapter(L"Simulated GPU", 0x10DE).output(L"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}).newMode(1280, 1024);
        Sender s;
        s.options.device = L"\\\\.\\DISPLAY1";
        StderrCapture capture;
        ASSERT_TRUE(s.initCapture());
        ASSERT_TRUE(s.initConvert());
        DXGI_OUTDUPL_FRAME_INFO info{};
        CP<IDXGIResource> frame;
        ASSERT_EQ(s.duplication->AcquireNextFrame(0, &info, frame.put()), DXGI_ERROR_ACCESS_LOST);
        s.duplication.reset();
        ASSERT_EQ(s.dxgiOutput->DuplicateOutput(s.d3dDevice.get(), s.duplication.put()), S_OK);
        bool changed = false;
        ASSERT_TRUE(s.resizeCapture(changed));
        EXPECT_TRUE(changed);
        const Lines lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "screen size changed from 1920x1080 to 1280x1024: scaled into the 1920x1080 picture");
        EXPECT_TRUE(s.desktopRect == (RECT{0, 0, 1280, 1024}));
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = s.vpInputView.get();
        EXPECT_EQ(s.videoContext->VideoProcessorBlt(s.videoProcessor.get(), s.vpOutputView.get(), 0, 1, &stream), S_OK);
    }
}

}  // namespace

// Output selection and duplication start-up on the simulated display:
// the cases a real X server cannot show (several adapters, vendors, odd
// modes, refused duplications, failing calls).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sender.h"
#include "platform/faults.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "platform/test_clock.h"
#include "test_support.h"

namespace {

class InitCaptureSim : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::install();
        start_ = platform::testclock::ticks();
    }
    void TearDown() override {
        platform::faults::clear();
        platform::testclock::uninstall();
    }
    // Runs initCapture and returns its log lines.
    std::vector<std::string> run(Sender& sender, bool& result) {
        StderrCapture capture;
        result = sender.initCapture();
        return capture.lines();
    }
    std::int64_t elapsedMs() const { return (platform::testclock::ticks() - start_) / 10'000; }

    sim::Display display;
    std::int64_t start_ = 0;
};

D3D11_TEXTURE2D_DESC descOf(ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    return desc;
}

TEST_F(InitCaptureSim, ListsEveryOutputOfEveryAdapterAndChoosesRegardlessOfCase) {
    auto& first = display.adapter(L"Radeon", 0x1002);
    first.output(L"\\\\.\\DISPLAY1", {0, 0, 1920, 1080});
    first.output(L"\\\\.\\DISPLAY2", {1920, 0, 3200, 1024});
    display.adapter(L"Empty", 0x8086);
    display.adapter(L"GeForce", 0x10DE).output(L"\\\\.\\DISPLAY3", {-1280, 0, 0, 720});

    Sender sender;
    sender.options.list = true;
    sender.options.device = L"\\\\.\\display2";
    bool ok = false;
    std::vector<std::string> lines = run(sender, ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> expected = {
        "adapter 0 (Radeon): output 0 = \\\\.\\DISPLAY1  1920x1080",
        "adapter 0 (Radeon): output 1 = \\\\.\\DISPLAY2  1280x1024",
        "capturing \\\\.\\DISPLAY2 on adapter Radeon (AMD)",
        "adapter 2 (GeForce): output 0 = \\\\.\\DISPLAY3  1280x720",
        "picture size 1280x1024",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(sender.vendorId, 0x1002u);
    EXPECT_EQ(sender.desktopRect.left, 1920);
    EXPECT_EQ(sender.desktopRect.right, 3200);
    EXPECT_TRUE(sender.d3dDevice && sender.d3dContext && sender.duplication && sender.dxgiOutput);

    D3D11_TEXTURE2D_DESC desktop = descOf(sender.desktopTexture.get());
    D3D11_TEXTURE2D_DESC compose = descOf(sender.composeTexture.get());
    for (const D3D11_TEXTURE2D_DESC& d : {desktop, compose}) {
        EXPECT_EQ(d.Width, 1280u);
        EXPECT_EQ(d.Height, 1024u);
        EXPECT_EQ(d.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
        EXPECT_EQ(d.Usage, D3D11_USAGE_DEFAULT);
        EXPECT_EQ(d.BindFlags, 0x28u);
        EXPECT_EQ(d.CPUAccessFlags, 0u);
        EXPECT_EQ(d.MipLevels, 1u);
        EXPECT_EQ(d.ArraySize, 1u);
    }
    EXPECT_EQ(desktop.MiscFlags, 0u);
    EXPECT_EQ(compose.MiscFlags, 0x200u);
}

TEST_F(InitCaptureSim, ListWithoutDeviceNamesTheEmptyMonitor) {
    display.adapter(L"GPU", 0x10DE).output(L"DISPLAY1", {0, 0, 800, 600});
    Sender sender;
    sender.options.list = true;
    bool ok = true;
    std::vector<std::string> lines = run(sender, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"adapter 0 (GPU): output 0 = DISPLAY1  800x600", "monitor  not found"}));
    EXPECT_FALSE(sender.d3dDevice);
}

TEST_F(InitCaptureSim, OutsideListModeOnlyTheChoiceIsLogged) {
    auto& gpu = display.adapter(L"GPU", 0x10DE);
    gpu.output(L"A", {0, 0, 800, 600});
    gpu.output(L"B", {800, 0, 1600, 600});
    Sender sender;
    sender.options.device = L"b";
    bool ok = false;
    EXPECT_EQ(run(sender, ok),
              (std::vector<std::string>{"capturing B on adapter GPU (NVIDIA)", "picture size 800x600"}));
    EXPECT_TRUE(ok);
}

TEST_F(InitCaptureSim, OutputWithoutOutput1IsPassedOverForALaterOneOfTheSameName) {
    auto& gpu = display.adapter(L"GPU", 0);
    gpu.output(L"SAME", {0, 0, 640, 480}).withoutOutput1();
    gpu.output(L"SAME", {640, 0, 1664, 768});
    Sender sender;
    sender.options.device = L"same";
    bool ok = false;
    run(sender, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sender.desktopRect.left, 640);
    EXPECT_EQ(sender.desktopWidth, 1024);
}

TEST_F(InitCaptureSim, VendorLabels) {
    struct Case {
        UINT vendor;
        const char* label;
    } cases[] = {{0x10DE, "NVIDIA"}, {0x1002, "AMD"}, {0x8086, "Intel"}, {0x1414, "Microsoft software renderer"},
                 {0x1AF4, "other"},  {0, "other"}};
    for (const Case& c : cases) {
        sim::Display local;
        local.adapter(L"GPU", c.vendor).output(L"M", {0, 0, 64, 64});
        Sender sender;
        sender.options.device = L"M";
        bool ok = false;
        std::vector<std::string> lines = run(sender, ok);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], std::string("capturing M on adapter GPU (") + c.label + ")");
        EXPECT_EQ(sender.vendorId, c.vendor);
    }
}

TEST_F(InitCaptureSim, OddModesGiveAnEvenPictureAndExactTextures) {
    struct Case {
        int width, height, pictureWidth, pictureHeight;
    } cases[] = {{1365, 768, 1364, 768}, {1921, 1081, 1920, 1080}, {1, 1, 0, 0}, {1080, 1920, 1080, 1920}};
    for (const Case& c : cases) {
        sim::Display local;
        local.adapter(L"GPU", 0).output(L"M", {0, 0, 1920, 1080}).mode(c.width, c.height);
        Sender sender;
        sender.options.device = L"M";
        bool ok = false;
        std::vector<std::string> lines = run(sender, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(lines.back(),
                  "picture size " + std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight));
        EXPECT_EQ(sender.pictureWidth, c.pictureWidth);
        EXPECT_EQ(sender.pictureHeight, c.pictureHeight);
        EXPECT_EQ(sender.desktopWidth, c.width);
        EXPECT_EQ(sender.desktopHeight, c.height);
        EXPECT_EQ(descOf(sender.desktopTexture.get()).Width, static_cast<UINT>(c.width));
        EXPECT_EQ(descOf(sender.composeTexture.get()).Height, static_cast<UINT>(c.height));
    }
}

TEST_F(InitCaptureSim, DuplicationRefusedFourTimesStartsAfterOneSecondWithOneWaitingLine) {
    auto& monitor = display.adapter(L"GPU", 0).output(L"M", {0, 0, 800, 600});
    monitor.refuseDuplication(4, E_ACCESSDENIED);
    Sender sender;
    sender.options.device = L"M";
    bool ok = false;
    EXPECT_EQ(run(sender, ok),
              (std::vector<std::string>{"capturing M on adapter GPU (other)",
                                        "the desktop is not available (locked or a secure prompt); waiting",
                                        "picture size 800x600"}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(monitor.duplicateCalls(), 5);
    EXPECT_EQ(elapsedMs(), 1000);
    EXPECT_EQ(monitor.liveDuplications(), 1);
}

TEST_F(InitCaptureSim, DuplicationRefusedFortyTimesLogsTheLastStatus) {
    auto& monitor = display.adapter(L"GPU", 0).output(L"M", {0, 0, 800, 600});
    monitor.refuseDuplication(39, E_INVALIDARG);
    platform::faults::failOn("IDXGIOutput1::DuplicateOutput", 40, DXGI_ERROR_SESSION_DISCONNECTED);
    Sender sender;
    sender.options.device = L"M";
    bool ok = true;
    std::vector<std::string> lines = run(sender, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"capturing M on adapter GPU (other)", "DuplicateOutput failed 0x887a0028"}));
    EXPECT_EQ(monitor.duplicateCalls(), 40);
    EXPECT_EQ(elapsedMs(), 10000);
    EXPECT_FALSE(sender.duplication);
    EXPECT_TRUE(sender.d3dDevice);  // what was made stays for the destructor
}

TEST_F(InitCaptureSim, EachFailingStepLogsItsLine) {
    struct Case {
        const char* call;
        int nth;
        HRESULT status;
        const char* line;
    } cases[] = {
        {"CreateDXGIFactory1", 1, E_FAIL, "no DXGI factory"},
        {"D3D11CreateDevice", 1, DXGI_ERROR_UNSUPPORTED, "D3D11CreateDevice failed 0x887a0004"},
        {"ID3D11Device::CreateTexture2D", 1, E_OUTOFMEMORY, "cannot create desktop texture"},
        {"ID3D11Device::CreateTexture2D", 2, E_OUTOFMEMORY, "cannot create compose texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sim::Display local;
        local.adapter(L"GPU", 0).output(L"M", {0, 0, 640, 480});
        platform::faults::clear();
        platform::faults::failOn(c.call, c.nth, c.status);
        Sender sender;
        sender.options.device = L"M";
        bool ok = true;
        std::vector<std::string> lines = run(sender, ok);
        EXPECT_FALSE(ok);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
    }
}

TEST_F(InitCaptureSim, NoAdapterMeansNoMonitor) {
    Sender sender;
    sender.options.list = true;
    sender.options.device = L"M";
    bool ok = true;
    EXPECT_EQ(run(sender, ok), (std::vector<std::string>{"monitor M not found"}));
    EXPECT_FALSE(ok);
}

}  // namespace

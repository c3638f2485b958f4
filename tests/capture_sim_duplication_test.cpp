// The simulated duplication plays its output's script as the streaming
// loop and the screen-size tests rely on.
#include <gtest/gtest.h>

#include "app/com_ptr.h"
#include "platform/d3d11.h"
#include "platform/linux/d3d/texture.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "platform/test_clock.h"

namespace {

class SimDuplication : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::install();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    device.put(), nullptr, nullptr),
                  S_OK);
    }
    void TearDown() override { platform::testclock::uninstall(); }

    CP<IDXGIOutput1> firstOutput() {
        CP<IDXGIFactory1> factory;
        EXPECT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, factory.putVoid()), S_OK);
        CP<IDXGIAdapter1> adapter;
        EXPECT_EQ(factory->EnumAdapters1(0, adapter.put()), S_OK);
        CP<IDXGIOutput> output;
        EXPECT_EQ(adapter->EnumOutputs(0, output.put()), S_OK);
        CP<IDXGIOutput1> output1;
        EXPECT_EQ(output->QueryInterface(IID_IDXGIOutput1, output1.putVoid()), S_OK);
        return output1;
    }

    sim::Display display;
    CP<ID3D11Device> device;
};

TEST_F(SimDuplication, PlaysTheScriptInOrder) {
    auto& monitor = display.adapter(L"GPU", 0).output(L"M", {0, 0, 4, 2});
    monitor.desktopImage(0xFF112233).timeout().pointerUpdate().desktopAndPointer(0xFF445566).lostCapture();
    CP<IDXGIOutput1> output = firstOutput();
    CP<IDXGIOutputDuplication> duplication;
    ASSERT_EQ(output->DuplicateOutput(device.get(), duplication.put()), S_OK);

    struct Expect {
        HRESULT status;
        bool present, mouse;
        std::uint32_t pixel;
        std::int64_t sleptMs;
    } steps[] = {
        {S_OK, true, false, 0xFF112233, 0},
        {DXGI_ERROR_WAIT_TIMEOUT, false, false, 0, 16},
        {S_OK, false, true, 0xFF112233, 0},
        {S_OK, true, true, 0xFF445566, 0},
        {DXGI_ERROR_ACCESS_LOST, false, false, 0, 0},
        {DXGI_ERROR_ACCESS_LOST, false, false, 0, 0},  // lost stays lost
    };
    for (const Expect& e : steps) {
        std::int64_t before = platform::testclock::ticks();
        DXGI_OUTDUPL_FRAME_INFO info{};
        CP<IDXGIResource> resource;
        ASSERT_EQ(duplication->AcquireNextFrame(16, &info, resource.put()), e.status);
        EXPECT_EQ((platform::testclock::ticks() - before) / 10'000, e.sleptMs);
        EXPECT_EQ(info.LastPresentTime.QuadPart != 0, e.present);
        EXPECT_EQ(info.LastMouseUpdateTime.QuadPart != 0, e.mouse);
        if (e.status != S_OK) continue;
        platform::d3d::Texture* frame = platform::d3d::textureFrom(resource.get());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(frame->row(1))[3], e.pixel);
        CP<IDXGIResource> second;
        EXPECT_EQ(duplication->AcquireNextFrame(0, &info, second.put()), DXGI_ERROR_INVALID_CALL);
        EXPECT_EQ(duplication->ReleaseFrame(), S_OK);
    }
    EXPECT_EQ(duplication->ReleaseFrame(), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(monitor.stepsLeft(), 0u);
}

TEST_F(SimDuplication, NewModeLosesTheDuplicationAndResizesTheMonitor) {
    auto& monitor = display.adapter(L"GPU", 0).output(L"M", {1920, 0, 3840, 1080});
    monitor.newMode(1280, 1024).desktopImage(0xFF000000);
    CP<IDXGIOutput1> output = firstOutput();
    CP<IDXGIOutputDuplication> duplication;
    ASSERT_EQ(output->DuplicateOutput(device.get(), duplication.put()), S_OK);
    DXGI_OUTDUPL_FRAME_INFO info{};
    CP<IDXGIResource> resource;
    EXPECT_EQ(duplication->AcquireNextFrame(0, &info, resource.put()), DXGI_ERROR_ACCESS_LOST);
    DXGI_OUTPUT_DESC desc{};
    ASSERT_EQ(output->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.DesktopCoordinates.left, 1920);
    EXPECT_EQ(desc.DesktopCoordinates.right, 3200);
    EXPECT_EQ(desc.DesktopCoordinates.bottom, 1024);

    ASSERT_EQ(output->DuplicateOutput(device.get(), duplication.put()), S_OK);
    EXPECT_EQ(monitor.liveDuplications(), 1);
    DXGI_OUTDUPL_DESC mode{};
    duplication->GetDesc(&mode);
    EXPECT_EQ(mode.ModeDesc.Width, 1280u);
    EXPECT_EQ(mode.ModeDesc.Height, 1024u);
    EXPECT_EQ(duplication->AcquireNextFrame(0, &info, resource.put()), S_OK);
    duplication->ReleaseFrame();
}

TEST_F(SimDuplication, PlayedOutScriptTimesOutOnTheTestClock) {
    display.adapter(L"GPU", 0).output(L"M", {0, 0, 8, 8});
    CP<IDXGIOutput1> output = firstOutput();
    CP<IDXGIOutputDuplication> duplication;
    ASSERT_EQ(output->DuplicateOutput(device.get(), duplication.put()), S_OK);
    std::int64_t before = platform::testclock::ticks();
    DXGI_OUTDUPL_FRAME_INFO info{};
    CP<IDXGIResource> resource;
    EXPECT_EQ(duplication->AcquireNextFrame(500, &info, resource.put()), DXGI_ERROR_WAIT_TIMEOUT);
    EXPECT_EQ(platform::testclock::ticks() - before, 500 * 10'000);
}

}  // namespace

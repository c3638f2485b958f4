// The simulated duplication plays its output's script as the streaming
// loop and the screen-size tests rely on.
#include <gtest/gtest.h>

#include "app/com_ptr.h"
#include "platform/d3d11.h"
#include "platform/linux/d3d/texture.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "platform/test_clock.h"

namespace {

// Runs its tests on the test clock, so a timeout passes without real waiting. A test scripts the
// display first and then reaches it through the ordinary DXGI calls. The display is declared
// before the device and so outlives it.
class SimDuplication : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::install();
        // A failure here keeps the test body from running without a device; TearDown still runs
        // and gives the clock back.
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    device.put(), nullptr, nullptr),
                  S_OK);
    }
    void TearDown() override { platform::testclock::uninstall(); }

    // Takes index 0 at each level, then asks for IDXGIOutput1, the interface that has
    // DuplicateOutput. The checks are EXPECT because ASSERT returns without a value and does not
    // compile in a function that returns one.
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

    // What each acquire should give. The timeout row sleeps the 16 ms passed to the call, and the
    // pointer-only row still shows the desktop of the first step. The pixel of a row without a
    // frame is not checked.
    struct Expect {
        HRESULT status;
        bool present, mouse;
        std::uint32_t pixel;
        std::int64_t sleptMs;
    } steps[] = {
        {S_OK, true, false, 0xFF112233, 0},           {DXGI_ERROR_WAIT_TIMEOUT, false, false, 0, 16},
        {S_OK, false, true, 0xFF112233, 0},           {S_OK, true, true, 0xFF445566, 0},
        {DXGI_ERROR_ACCESS_LOST, false, false, 0, 0}, {DXGI_ERROR_ACCESS_LOST, false, false, 0, 0},  // lost stays lost
    };
    for (const Expect& e : steps) {
        std::int64_t before = platform::testclock::ticks();
        DXGI_OUTDUPL_FRAME_INFO info{};
        CP<IDXGIResource> resource;
        ASSERT_EQ(duplication->AcquireNextFrame(16, &info, resource.put()), e.status);
        // A tick is 100 ns, so 10,000 of them make a millisecond.
        EXPECT_EQ((platform::testclock::ticks() - before) / 10'000, e.sleptMs);
        EXPECT_EQ(info.LastPresentTime.QuadPart != 0, e.present);
        EXPECT_EQ(info.LastMouseUpdateTime.QuadPart != 0, e.mouse);
        // A failed acquire hands out no frame, so there is nothing to read or release.
        if (e.status != S_OK) continue;
        platform::d3d::Texture* frame = platform::d3d::textureFrom(resource.get());
        ASSERT_NE(frame, nullptr);
        // The last pixel of the 4x2 desktop: the colour must reach the far corner.
        EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(frame->row(1))[3], e.pixel);
        CP<IDXGIResource> second;
        // One frame can be held at a time. The refused call must not use up a step of the script,
        // or the next row would meet the wrong one.
        EXPECT_EQ(duplication->AcquireNextFrame(0, &info, second.put()), DXGI_ERROR_INVALID_CALL);
        EXPECT_EQ(duplication->ReleaseFrame(), S_OK);
    }
    // The last acquire failed, so no frame is held.
    EXPECT_EQ(duplication->ReleaseFrame(), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(monitor.stepsLeft(), 0u);
}

TEST_F(SimDuplication, NewModeLosesTheDuplicationAndResizesTheMonitor) {
    auto& monitor = display.adapter(L"GPU", 0).output(L"M", {1920, 0, 3840, 1080});
    // The mode change is a step like the others: the first acquire meets it and loses the
    // duplication, and the image after it is left for the next duplication.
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
    // The left edge stays and the new width is added to it: 1920 + 1280 = 3200.
    EXPECT_EQ(desc.DesktopCoordinates.right, 3200);
    EXPECT_EQ(desc.DesktopCoordinates.bottom, 1024);

    ASSERT_EQ(output->DuplicateOutput(device.get(), duplication.put()), S_OK);
    // The new duplication has taken the old one's place in the same pointer, so one is alive, not
    // two.
    EXPECT_EQ(monitor.liveDuplications(), 1);
    DXGI_OUTDUPL_DESC mode{};
    duplication->GetDesc(&mode);
    EXPECT_EQ(mode.ModeDesc.Width, 1280u);
    EXPECT_EQ(mode.ModeDesc.Height, 1024u);
    EXPECT_EQ(duplication->AcquireNextFrame(0, &info, resource.put()), S_OK);
    duplication->ReleaseFrame();
}

// With no steps scripted, an acquire lets its whole timeout pass: 500 ms are 5,000,000 ticks.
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

namespace {

TEST_F(SimDuplication, ARotatedMonitorHandsOutItsFramesInTheModesOrientation) {
    // A portrait desktop 2 wide, 3 tall, with each pixel its own value; the
    // frame, turned clockwise by the rotation, must show it upright again.
    const std::vector<std::uint32_t> upright = {1, 2, 3, 4, 5, 6};
    // The desktop stays 2x3 as the user sees it, while the mode is 3x2 for a quarter turn. For
    // ROTATE90 the frame's rows are 2 4 6 and 1 3 5. Turned clockwise, its left column read from
    // the bottom gives 1 2, the middle one 3 4 and the right one 5 6, which is the upright
    // picture.
    struct Case {
        DXGI_MODE_ROTATION rotation;
        RECT desktop;
        UINT modeWidth, modeHeight;
        std::vector<std::uint32_t> frame;  // row by row
    } cases[] = {
        {DXGI_MODE_ROTATION_IDENTITY, {0, 0, 2, 3}, 2, 3, {1, 2, 3, 4, 5, 6}},
        {DXGI_MODE_ROTATION_ROTATE90, {0, 0, 2, 3}, 3, 2, {2, 4, 6, 1, 3, 5}},
        {DXGI_MODE_ROTATION_ROTATE180, {0, 0, 2, 3}, 2, 3, {6, 5, 4, 3, 2, 1}},
        {DXGI_MODE_ROTATION_ROTATE270, {0, 0, 2, 3}, 3, 2, {5, 3, 1, 6, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
        // Each case has a display of its own. While it lives, firstOutput must find this one and
        // not the fixture's, which has no adapter in this test.
        sim::Display rotated;
        rotated.adapter(L"GPU", 0).output(L"M", c.desktop).rotation(c.rotation).uprightImage(upright);
        CP<IDXGIOutput1> output = firstOutput();
        DXGI_OUTPUT_DESC outputDesc{};
        ASSERT_EQ(output->GetDesc(&outputDesc), S_OK);
        EXPECT_EQ(outputDesc.Rotation, c.rotation);
        EXPECT_EQ(outputDesc.DesktopCoordinates.right, c.desktop.right);
        EXPECT_EQ(outputDesc.DesktopCoordinates.bottom, c.desktop.bottom);
        CP<IDXGIOutputDuplication> duplication;
        ASSERT_EQ(output->DuplicateOutput(device.get(), duplication.put()), S_OK);
        DXGI_OUTDUPL_DESC desc{};
        duplication->GetDesc(&desc);
        EXPECT_EQ(desc.Rotation, c.rotation);
        // Asserted, since the loops below read the frame by these sizes.
        ASSERT_EQ(desc.ModeDesc.Width, c.modeWidth);
        ASSERT_EQ(desc.ModeDesc.Height, c.modeHeight);
        DXGI_OUTDUPL_FRAME_INFO info{};
        CP<IDXGIResource> resource;
        ASSERT_EQ(duplication->AcquireNextFrame(16, &info, resource.put()), S_OK);
        platform::d3d::Texture* frame = platform::d3d::textureFrom(resource.get());
        std::vector<std::uint32_t> got;
        for (UINT y = 0; y < c.modeHeight; ++y)
            for (UINT x = 0; x < c.modeWidth; ++x)
                got.push_back(reinterpret_cast<const std::uint32_t*>(frame->row(y))[x]);
        EXPECT_EQ(got, c.frame);
        EXPECT_EQ(duplication->ReleaseFrame(), S_OK);
    }
}

}  // namespace

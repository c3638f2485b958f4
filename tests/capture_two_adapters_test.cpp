// Start-up on PCs where duplication is refused for a reason the program
// can name or work around: a monitor listed under two adapters of which
// only one can duplicate it (a laptop with two GPUs), a secure desktop, too
// many programs capturing, a device removed while duplication starts. The
// simulated display, as strict as DXGI: an output duplicates only for a
// device made on its own adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/sender.h"
#include "app/stop_request.h"
#include "link/listener.h"
#include "link_support.h"
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "platform/sim/mf/mf_sim.h"
#include "platform/test_clock.h"
#include "test_support.h"

namespace {

// The whole line as it must be printed, code included: 0x887a0004 is DXGI_ERROR_UNSUPPORTED, the
// status the simulated outputs refuse with. The tests compare it exactly, so a change of wording
// in the sender has to be made here too.
constexpr const char* kCannotCapture =
    "monitor DISPLAY1 cannot be captured from the adapter this program runs on (0x887a0004); the system's graphics "
    "preference for this program decides which adapter that is";

// Time here is the test clock's, so a wait of the sender costs no real seconds and can be checked
// to the millisecond. Each test fills the display with adapters first and starts a sender on it
// afterwards.
class TwoAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the first reading, so that the start and every later reading come from
        // the same clock.
        platform::testclock::install();
        start_ = platform::testclock::ticks();
    }
    void TearDown() override {
        // A fault armed with failAlways would otherwise still be in force in the next test.
        platform::faults::clear();
        platform::testclock::uninstall();
    }
    // Runs only the capture set-up, not the whole sender, and returns what it wrote to stderr. The
    // capture of stderr begins before the call, so the first line is in it as well.
    std::vector<std::string> init(Sender& sender, bool& ok) {
        sender.options.device = L"DISPLAY1";
        StderrCapture capture;
        ok = sender.initCapture();
        return capture.lines();
    }
    // A tick is 100 ns, so 10,000 make a millisecond: 100,000,000 ticks are 10,000 ms.
    std::int64_t elapsedMs() const { return (platform::testclock::ticks() - start_) / 10'000; }

    // The first pixel of the next desktop image the sender's duplication hands out.
    static std::uint32_t nextImagePixel(Sender& sender) {
        DXGI_OUTDUPL_FRAME_INFO info{};
        CP<IDXGIResource> resource;
        // EXPECT and not ASSERT, since ASSERT can only return from a void function. If no resource
        // comes, the 0 returned below also differs from the opaque colours the test paints.
        EXPECT_EQ(sender.duplication->AcquireNextFrame(0, &info, resource.put()), S_OK);
        if (!resource) return 0;
        CP<ID3D11Texture2D> texture;
        resource->QueryInterface(IID_ID3D11Texture2D, texture.putVoid());
        // Copied out while the frame is still held; after ReleaseFrame the image is the
        // duplication's to change.
        const std::uint32_t pixel =
            *reinterpret_cast<const std::uint32_t*>(platform::d3d::textureFrom(texture.get())->row(0));
        resource.reset();
        sender.duplication->ReleaseFrame();
        return pixel;
    }

    // Adapters are enumerated in the order they are added. As a member, the display outlives the
    // senders, which are locals of the tests.
    sim::Display display;
    std::int64_t start_ = 0;
};

TEST_F(TwoAdapters, TheMonitorIsCapturedFromTheAdapterThatAcceptsAtOnce) {
    // The discrete GPU lists the laptop's panel first but cannot duplicate it.
    sim::Adapter& discrete = display.adapter(L"Discrete", 0x10DE);
    // The same name and rectangle are given under both adapters; the two colours tell later whose
    // image arrived.
    sim::Output& throughDiscrete = discrete.output(L"DISPLAY1", {0, 0, 1920, 1080});
    // 1000 refusals are far more than start-up attempts (40 where it waits the longest), so this
    // output never accepts.
    throughDiscrete.refuseDuplication(1000, DXGI_ERROR_UNSUPPORTED).desktopImage(0xFF0000FF);
    sim::Adapter& integrated = display.adapter(L"Integrated", 0x8086);
    sim::Output& throughIntegrated = integrated.output(L"DISPLAY1", {0, 0, 1920, 1080});
    throughIntegrated.desktopImage(0xFF00FF00);

    Sender sender;
    bool ok = false;
    const std::vector<std::string> lines = init(sender, ok);
    ASSERT_TRUE(ok);
    // The full list is compared, so a repeated or additional line fails too. The picture size
    // comes once, after the adapter that accepted.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "capturing DISPLAY1 on adapter Discrete (NVIDIA)",
                         "adapter Discrete cannot capture DISPLAY1 (0x887a0004); trying the next adapter that shows it",
                         "capturing DISPLAY1 on adapter Integrated (Intel)",
                         "picture size 1920x1080",
                     }));
    EXPECT_EQ(throughDiscrete.duplicateCalls(), 1) << "a refusal waiting cannot end is not retried";
    EXPECT_EQ(elapsedMs(), 0);
    // The vendor and the LUID must have moved on with the switch, not stayed those of the adapter
    // tried first.
    EXPECT_EQ(sender.vendorId, 0x8086u);
    EXPECT_EQ(sender.adapterLuid.LowPart, integrated.luid.LowPart);
    // The picture is the integrated adapter's, through a device of its own.
    EXPECT_EQ(nextImagePixel(sender), 0xFF00FF00u);
    EXPECT_EQ(throughIntegrated.liveDuplications(), 1);
}

// Checks the simulation itself, without a sender: the test above proves a separate device only if
// a device of the wrong adapter is really refused.
TEST_F(TwoAdapters, ADeviceOfAnotherAdapterIsRefusedAsDxgiRefusesIt) {
    display.adapter(L"Discrete", 0x10DE).output(L"DISPLAY1", {0, 0, 640, 480});
    display.adapter(L"Integrated", 0x8086).output(L"DISPLAY1", {0, 0, 640, 480});
    CP<IDXGIFactory1> factory;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, factory.putVoid()), S_OK);
    CP<IDXGIAdapter1> discrete, integrated;
    ASSERT_EQ(factory->EnumAdapters1(0, discrete.put()), S_OK);
    ASSERT_EQ(factory->EnumAdapters1(1, integrated.put()), S_OK);
    CP<IDXGIOutput> output;
    ASSERT_EQ(integrated->EnumOutputs(0, output.put()), S_OK);
    CP<IDXGIOutput1> output1;
    ASSERT_EQ(output->QueryInterface(IID_IDXGIOutput1, output1.putVoid()), S_OK);
    auto deviceOn = [](IDXGIAdapter1* adapter) {
        CP<ID3D11Device> device;
        // D3D11 takes an explicit adapter only with the driver type UNKNOWN; a null adapter with
        // HARDWARE means the default one.
        EXPECT_EQ(D3D11CreateDevice(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr, 0,
                                    nullptr, 0, D3D11_SDK_VERSION, device.put(), nullptr, nullptr),
                  S_OK);
        return device;
    };
    CP<IDXGIOutputDuplication> duplication;
    EXPECT_EQ(output1->DuplicateOutput(deviceOn(discrete.get()).get(), duplication.put()), E_INVALIDARG);
    // The default adapter is not the integrated one here, so its device is refused as well.
    EXPECT_EQ(output1->DuplicateOutput(deviceOn(nullptr).get(), duplication.put()), E_INVALIDARG);
    // The same output accepts now, so the two refusals came from the device and not from the
    // output.
    EXPECT_EQ(output1->DuplicateOutput(deviceOn(integrated.get()).get(), duplication.put()), S_OK);
}

TEST_F(TwoAdapters, NoAdapterAcceptingGivesTheLineWithinASecond) {
    display.adapter(L"Discrete", 0x10DE)
        .output(L"DISPLAY1", {0, 0, 1920, 1080})
        .refuseDuplication(1000, DXGI_ERROR_UNSUPPORTED);
    display.adapter(L"Integrated", 0x8086)
        .output(L"DISPLAY1", {0, 0, 1920, 1080})
        .refuseDuplication(1000, DXGI_ERROR_UNSUPPORTED);
    Sender sender;
    // Starts as true, so that the false expected below must come from initCapture.
    bool ok = true;
    const std::vector<std::string> lines = init(sender, ok);
    EXPECT_FALSE(ok);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kCannotCapture);
    EXPECT_LT(elapsedMs(), 1000);
}

TEST_F(TwoAdapters, OneAdapterRefusingGivesTheLineAndExitTwoWithinASecond) {
    sim::mf::onlySimulatedEncoders();
    sim::mf::addEncoder({.hardware = true});
    display.adapter(L"Discrete", 0x10DE)
        .output(L"DISPLAY1", {0, 0, 1920, 1080})
        .refuseDuplication(1000, DXGI_ERROR_UNSUPPORTED);
    Sender sender;
    sender.options.device = L"DISPLAY1";
    sender.options.port = linktest::freePort();
    StderrCapture capture;
    EXPECT_EQ(sender.run(), 2);
    const std::vector<std::string> lines = capture.lines();
    // Put back before the checks, so a failing one cannot leave the simulated encoders to later
    // tests.
    sim::mf::restoreEncoders();
    // Searched for rather than taken as the last line, because the whole run may write others
    // after it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), kCannotCapture), lines.end());
    EXPECT_LT(elapsedMs(), 1000);
}

// A refusal whose cause the person can end is named while the program
// waits and at the end, and start-up still ends with exit code 2 after
// about ten seconds.
struct Refusal {
    HRESULT status;
    // Expected exactly once, though the sender tries many times while it waits.
    const char* waiting;
    const char* last;
};

TEST_F(TwoAdapters, ARefusalWithACauseIsNamedWhileWaitingAndAtTheEnd) {
    const Refusal refusals[] = {
        {E_ACCESSDENIED, "the desktop is not available (locked or a secure prompt); waiting",
         "DuplicateOutput failed 0x80070005: the desktop is not available (locked or a secure prompt)"},
        {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, "too many programs are capturing this monitor; waiting",
         "DuplicateOutput failed 0x887a0022: too many programs are capturing this monitor"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.last);
        // A display for each round, so that the count of calls starts at zero and the first
        // round's monitor is gone.
        sim::Display local;
        sim::Output& monitor = local.adapter(L"GPU", 0x8086).output(L"DISPLAY1", {0, 0, 640, 480});
        monitor.refuseDuplication(1000, r.status);
        // The fixture's start would include the round before: the second would read 20,000 ms.
        const std::int64_t before = platform::testclock::ticks();
        Sender sender;
        bool ok = true;
        EXPECT_EQ(init(sender, ok),
                  (std::vector<std::string>{"capturing DISPLAY1 on adapter GPU (Intel)", r.waiting, r.last}));
        EXPECT_FALSE(ok);
        // 40 attempts in 10,000 ms come to 250 ms for each.
        EXPECT_EQ(monitor.duplicateCalls(), 40);
        EXPECT_EQ((platform::testclock::ticks() - before) / 10'000, 10'000);
    }
}

TEST_F(TwoAdapters, ADeviceRemovedWhileDuplicationStartsIsTheDeviceLineAndExitZero) {
    sim::mf::onlySimulatedEncoders();
    sim::mf::addEncoder({.hardware = true});
    display.adapter(L"GPU", 0x8086)
        .output(L"DISPLAY1", {0, 0, 640, 480})
        .refuseDuplication(1000, DXGI_ERROR_DEVICE_REMOVED);
    // The line must name this reason, 0x887a0020, and not the DEVICE_REMOVED status that
    // DuplicateOutput returned.
    platform::faults::failAlways("ID3D11Device::GetDeviceRemovedReason", DXGI_ERROR_DRIVER_INTERNAL_ERROR);
    Sender sender;
    sender.options.device = L"DISPLAY1";
    sender.options.port = linktest::freePort();
    StderrCapture capture;
    EXPECT_EQ(sender.run(), 0);
    const std::vector<std::string> lines = capture.lines();
    sim::mf::restoreEncoders();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the graphics device was removed (0x887a0020)"), lines.end());
    EXPECT_LT(elapsedMs(), 1000);
}

TEST_F(TwoAdapters, AStopWhileTheDesktopIsLockedAtStartUpEndsWithExitZero) {
    // The body runs in a child process, so its signal handling, encoders and exit stay out of the
    // other tests. The text is matched against the child's stderr.
    EXPECT_EXIT(
        {
            sim::mf::onlySimulatedEncoders();
            sim::mf::addEncoder({.hardware = true});
            sim::Output& monitor = display.adapter(L"GPU", 0x8086).output(L"DISPLAY1", {0, 0, 640, 480});
            monitor.refuseDuplication(1000, E_ACCESSDENIED).onDuplicate([](int call) {
                // raise returns only after the handler has run, so the stop is already requested
                // when the third refusal reaches the sender. A fourth attempt would make the child
                // exit with 1.
                if (call == 3) std::raise(SIGINT);
            });
            watchStopRequests();
            Sender sender;
            sender.options.device = L"DISPLAY1";
            sender.options.port = linktest::freePort();
            const int code = sender.run();
            std::fflush(stderr);
            std::_Exit(code == 0 && monitor.duplicateCalls() == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "stopped before a tablet came");
}

}  // namespace

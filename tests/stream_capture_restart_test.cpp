// A lost capture that cannot come back the usual way: the graphics device
// removed while duplication is started again, the monitor unplugged and
// plugged in again (found again by its name through a new factory), and a
// stop asked for while the program waits. The whole sender on the
// simulated display and the test clock.
#include <csignal>
#include <thread>

#include "app/stop_request.h"
#include "sender_sim_fixture.h"

namespace {

class CaptureRestartSim : public sendertest::SimSender {
protected:
    void SetUp() override { platform::testclock::install(); }
    void TearDown() override {
        SimSender::TearDown();
        platform::testclock::uninstall();
    }
    bool logged(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(CaptureRestartSim, ADeviceRemovedWhileCaptureRestartsIsTheDeviceLineAndExitZero) {
    sim::Output& monitor = display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48});
    monitor.desktopImage(grey(60)).timeout().lostCapture();
    start(0);
    // The first restart attempt finds the device gone.
    monitor.refuseDuplication(1, DXGI_ERROR_DEVICE_REMOVED);
    platform::faults::failAlways("ID3D11Device::GetDeviceRemovedReason", DXGI_ERROR_DRIVER_INTERNAL_ERROR);
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(logged(lines, "the graphics device was removed (0x887a0020)"));
    EXPECT_EQ(lines.back(), "the graphics device was removed (0x887a0020)");
    EXPECT_TRUE(s.deviceLost);
    EXPECT_EQ(monitor.duplicateCalls(), 2) << "start-up and the one attempt";
}

TEST_F(CaptureRestartSim, AnUnpluggedMonitorKeepsTheLastPictureAndIsCapturedAgainWhenItReturns) {
    sim::Output& monitor = display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48});
    monitor.desktopImage(grey(60));
    for (int i = 0; i < 5; ++i) monitor.timeout();
    monitor.unplug(3000).desktopImage(grey(200));
    for (int i = 0; i < 5; ++i) monitor.timeout();
    monitor.action([this] { leave(); });
    start(0);
    // Without the mend the program would retry the dead output for ever;
    // the tablet leaves after a while all the same.
    std::thread watchdog([fd = tablet] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        ::shutdown(fd, SHUT_RDWR);
    });
    watchdog.detach();
    const std::int64_t before = platform::testclock::ticks();
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(logged(lines, "monitor DISPLAY1 is not connected; waiting for it to come back"));
    EXPECT_TRUE(logged(lines, "capture restored"));
    EXPECT_EQ(lines.back(), "tablet disconnected");
    EXPECT_GE((platform::testclock::ticks() - before) / 10'000, 3000) << "capture came back with the monitor";
    // The tablet kept the last picture while the monitor was away, then
    // got the new one.
    const std::vector<DecodedPicture> pictures = decoded();
    ASSERT_GE(pictures.size(), 2u);
    EXPECT_NEAR(meanLuma(pictures.front()), lumaOf(60), 3.0);
    EXPECT_NEAR(meanLuma(pictures.back()), lumaOf(200), 3.0);
}

TEST_F(CaptureRestartSim, AStopWhileCaptureRestartsEndsWithExitZero) {
    EXPECT_EXIT(
        {
            sim::Output& monitor = display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48});
            monitor.desktopImage(grey(60)).timeout().lostCapture();
            start(0);
            // The lock screen: duplication refused; Ctrl+C at the third try.
            monitor.refuseDuplication(1'000'000, E_ACCESSDENIED);
            watchStopRequests();
            monitor.onDuplicate([](int call) {
                if (call == 4) std::raise(SIGINT);
            });
            const int code = s.stream();
            std::fflush(stderr);
            std::_Exit(code == 0 && monitor.duplicateCalls() == 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "stopped on request: tablet disconnected");
}

}  // namespace

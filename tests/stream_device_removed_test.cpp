// A graphics device that is removed or reset (a driver update, a GPU reset)
// ends the connection with its reason and exit code 0, wherever the loss
// shows first: in the capture or in the video processor. The streaming
// loop on the simulated display, the loss played through the fault plan.
#include <algorithm>

#include "sender_sim_fixture.h"

namespace {

struct Loss {
    const char* where;
    const char* call;
    int nth;
    HRESULT status;
};
void PrintTo(const Loss& loss, std::ostream* os) { *os << loss.where; }

using DeviceRemoved = sendertest::SimSenderOnTestClock<Loss>;

INSTANTIATE_TEST_SUITE_P(
    Places, DeviceRemoved,
    ::testing::Values(Loss{"capture", "IDXGIOutputDuplication::AcquireNextFrame", 8, DXGI_ERROR_DEVICE_REMOVED},
                      Loss{"video processor", "ID3D11VideoContext::VideoProcessorBlt", 2, DXGI_ERROR_DEVICE_RESET}),
    [](const ::testing::TestParamInfo<Loss>& info) {
        return std::string(info.param.where[0] == 'c' ? "Capture" : "VideoProcessor");
    });

TEST_P(DeviceRemoved, EndsTheConnectionWithTheReasonAndExitCodeZero) {
    sim::Output& monitor = display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48});
    monitor.desktopImage(grey(60));
    for (int i = 0; i < 5; ++i) monitor.timeout();
    monitor.desktopImage(grey(120));
    for (int i = 0; i < 20; ++i) monitor.timeout();
    monitor.action([this] { leave(); });
    start(0);
    platform::faults::failOn(GetParam().call, GetParam().nth, GetParam().status);
    platform::faults::failAlways("ID3D11Device::GetDeviceRemovedReason", DXGI_ERROR_DRIVER_INTERNAL_ERROR);
    StderrCapture log;
    EXPECT_EQ(s.stream(), 0);
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the graphics device was removed (0x887a0020)"), lines.end());
    EXPECT_TRUE(s.deviceLost);
    EXPECT_GT(monitor.stepsLeft(), 1u) << "the loop went on after the loss";
    // The tablet sees its connection end.
    EXPECT_EQ(s.peerSocket, INVALID_SOCKET);
    ASSERT_GE(tablet, 0);
    collect();
    unsigned char byte = 0;
    EXPECT_EQ(::recv(tablet, &byte, sizeof(byte), MSG_DONTWAIT), 0);
}

}  // namespace

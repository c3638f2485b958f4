// Sender::run on the simulated display and encoders: the result codes of
// the set-up, of a failing accept, and the way from admission into the
// streaming loop.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "app/sender.h"
#include "link/listener.h"
#include "link_support.h"
#include "platform/faults.h"
#include "platform/sim/capture/dxgi_sim.h"
#include "platform/sim/mf/mf_sim.h"
#include "platform/sim/net/net_sim.h"
#include "platform/test_clock.h"
#include "test_support.h"

namespace {

class RunSim : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::install();
        sim::mf::onlySimulatedEncoders();
        display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 1280, 720});
        sender.options.device = L"DISPLAY1";
        sender.options.port = linktest::freePort();
        ready = "ready: waiting for the tablet on 127.0.0.1:" + std::to_string(sender.options.port);
    }
    void TearDown() override {
        platform::faults::clear();
        sim::mf::restoreEncoders();
        platform::testclock::uninstall();
        // Whatever the way out, the port is free again once the Sender
        // has gone.
        held.reset();
        SOCKET again = openListener(sender.options.port);
        EXPECT_NE(again, INVALID_SOCKET);
        if (again != INVALID_SOCKET) closesocket(again);
    }
    int run() {
        StderrCapture capture;
        int code = sender.run();
        lines = capture.lines();
        return code;
    }
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    sim::Display display;
    std::optional<Sender> held{std::in_place};
    Sender& sender = *held;
    std::string ready;
    std::vector<std::string> lines;
};

TEST_F(RunSim, ConversionSetUpFailingGivesTwo) {
    sim::mf::addEncoder({.hardware = true});
    platform::faults::failAlways("ID3D11VideoDevice::CreateVideoProcessorEnumerator", E_FAIL);
    EXPECT_EQ(run(), 2);
    EXPECT_FALSE(logged(ready));
}

TEST_F(RunSim, NoEncoderGivesThree) {
    EXPECT_EQ(run(), 3);
    EXPECT_FALSE(logged(ready));
}

TEST_F(RunSim, FailingAcceptGivesTwoAfterTheReadyLine) {
    sim::mf::addEncoder({.hardware = true});
    // The wait for a connection fails as a failed accept does.
    platform::faults::failAlways("select", 1);
    EXPECT_EQ(run(), 2);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), ready);
}

TEST_F(RunSim, AdmittedTabletIsServedUntilItLeaves) {
    sim::mf::addEncoder({.hardware = true});
    // The forwarder's end is bound to a port of our choosing, so the
    // scripted table can name it before the connection exists.
    const int clientPort = linktest::freePort();
    sim::NetSim net;
    net.connection(clientPort, sender.options.port, 4100).process(4100, "C:\\platform-tools\\adb.exe");
    // It connects as soon as the listener is there, and leaves at once:
    // the connection waits in the backlog meanwhile.
    std::thread forwarder([&] {
        for (int i = 0; i < 5000; ++i) {
            int fd = ::socket(AF_INET, static_cast<int>(SOCK_STREAM) | SOCK_CLOEXEC, 0);
            int reuse = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, static_cast<socklen_t>(sizeof(reuse)));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<unsigned short>(clientPort));
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof(address)));
            address.sin_port = htons(static_cast<unsigned short>(sender.options.port));
            bool connected =
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof(address))) == 0;
            ::close(fd);
            if (connected) return;
            ::usleep(1000);
        }
    });
    const int code = run();
    forwarder.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(logged(ready));
    EXPECT_TRUE(logged("tablet connected"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "tablet disconnected");
    EXPECT_EQ(sender.peerSocket, INVALID_SOCKET);
}

}  // namespace

// Sender::run up to the capture set-up: the listener's result codes.
#include <gtest/gtest.h>

#include "app/sender.h"
#include "link/listener.h"
#include "link_support.h"
#include "platform/faults.h"
#include "platform/iphlpapi.h"
#include "platform/sim/net/net_sim.h"
#include "test_support.h"

namespace {

class RunListener : public ::testing::Test {
protected:
    void TearDown() override { platform::faults::clear(); }
};

TEST_F(RunListener, PortOutsideTheRangeIsNotListenedOn) {
    for (int port : {0, -1, 65536, 65536 + 7777, 100000}) {
        SCOPED_TRACE(port);
        platform::faults::clear();
        platform::faults::countCalls(true);
        Sender sender;
        sender.options.port = port;
        StderrCapture capture;
        EXPECT_EQ(sender.run(), 2);
        EXPECT_EQ(capture.text(), "cannot listen on port " + std::to_string(port) + "\n");
        EXPECT_EQ(platform::faults::calls("socket"), 0);
    }
}

TEST_F(RunListener, FailingSocketCallsGiveCodeTwo) {
    const int descriptorsBefore = linktest::openDescriptors();
    for (const char* call : {"socket", "bind", "listen"}) {
        SCOPED_TRACE(call);
        platform::faults::clear();
        platform::faults::failAlways(call, 1);
        Sender sender;
        sender.options.port = linktest::freePort();
        StderrCapture capture;
        EXPECT_EQ(sender.run(), 2);
        EXPECT_EQ(capture.text(), "cannot listen on port " + std::to_string(sender.options.port) + "\n");
        // A failed creation surfaces as the failed bind.
        EXPECT_EQ(platform::faults::calls("bind"), 1);
    }
    EXPECT_EQ(linktest::openDescriptors(), descriptorsBefore);
}

// A listener that shares nothing: the bind itself fails.
TEST_F(RunListener, PortInUseGivesCodeTwo) {
    int port = linktest::freePort();
    const int holder = linktest::plainListener(AF_INET, port);
    ASSERT_GE(holder, 0);
    Sender sender;
    sender.options.port = port;
    StderrCapture capture;
    EXPECT_EQ(sender.run(), 2);
    EXPECT_EQ(capture.text(), "cannot listen on port " + std::to_string(port) + "\n");
    ::close(holder);
}

// Another socket on [::1]:PORT would get the forwarder's connection
// whenever 127.0.0.1 refuses it; so would one that the TCP table shows
// listening there (on Windows a socket with SO_REUSEADDR can bind beside
// ours).
TEST_F(RunListener, PortTakenOnIpv6OrListedForAnotherProcessGivesCodeTwo) {
    const int descriptorsBefore = linktest::openDescriptors();
    int port = linktest::freePort();
    {
        const int holder = linktest::plainListener(AF_INET6, port);
        ASSERT_GE(holder, 0);
        Sender sender;
        sender.options.port = port;
        StderrCapture capture;
        EXPECT_EQ(sender.run(), 2);
        EXPECT_EQ(capture.text(), "another program listens on port " + std::to_string(port) + "\n");
        ::close(holder);
    }
    for (int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family);
        sim::NetSim net;
        port = linktest::freePort();
        if (family == AF_INET)
            net.row(MIB_TCP_STATE_LISTEN, "127.0.0.1", port, "0.0.0.0", 0, 4242);
        else
            net.row6(MIB_TCP_STATE_LISTEN, "::1", port, "::", 0, 4242);
        // A listener elsewhere, or this process's own, is no one else's.
        net.row(MIB_TCP_STATE_LISTEN, "0.0.0.0", port + 1, "0.0.0.0", 0, 4343);
        Sender sender;
        sender.options.port = port;
        StderrCapture capture;
        EXPECT_EQ(sender.run(), 2);
        EXPECT_EQ(capture.text(), "another program listens on port " + std::to_string(port) + "\n");
    }
    EXPECT_EQ(linktest::openDescriptors(), descriptorsBefore);
}

TEST_F(RunListener, ListensOnBothAddressesBeforeTheCaptureSetUpAndLetsGoWithTheSender) {
    platform::faults::countCalls(true);
    const int port = linktest::freePort();
    {
        Sender sender;  // no monitor is named, so the capture set-up fails
        sender.options.port = port;
        StderrCapture capture;
        EXPECT_EQ(sender.run(), 2);
        EXPECT_EQ(platform::faults::calls("listen"), 2);
        for (const std::string& line : capture.lines()) EXPECT_EQ(line.rfind("ready:", 0), std::string::npos) << line;
        // Held while the Sender lives.
        for (int family : {AF_INET, AF_INET6}) EXPECT_LT(linktest::plainListener(family, port), 0) << family;
    }
    SOCKET again = openListener(port);
    EXPECT_NE(again, INVALID_SOCKET);
    closesocket(again);
    bool noLoopback = false, taken = false;
    SOCKET again6 = openListener6(port, noLoopback, taken);
    EXPECT_NE(again6, INVALID_SOCKET);
    closesocket(again6);
}

}  // namespace

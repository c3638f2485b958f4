// Sender::run up to the capture set-up: the listener's result codes.
#include <gtest/gtest.h>

#include "app/sender.h"
#include "link/listener.h"
#include "link_support.h"
#include "platform/faults.h"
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

TEST_F(RunListener, PortInUseGivesCodeTwo) {
    int port = linktest::freePort();
    SOCKET holder = openListener(port);
    ASSERT_NE(holder, INVALID_SOCKET);
    Sender sender;
    sender.options.port = port;
    StderrCapture capture;
    EXPECT_EQ(sender.run(), 2);
    EXPECT_EQ(capture.text(), "cannot listen on port " + std::to_string(port) + "\n");
    closesocket(holder);
}

TEST_F(RunListener, ListensBeforeTheCaptureSetUpAndLetsGoWhenItFails) {
    platform::faults::countCalls(true);
    Sender sender;  // no monitor is named, so the capture set-up fails
    sender.options.port = linktest::freePort();
    StderrCapture capture;
    EXPECT_EQ(sender.run(), 2);
    EXPECT_EQ(platform::faults::calls("listen"), 1);
    for (const std::string& line : capture.lines()) EXPECT_EQ(line.rfind("ready:", 0), std::string::npos) << line;
    SOCKET again = openListener(sender.options.port);
    EXPECT_NE(again, INVALID_SOCKET);
    closesocket(again);
}

}  // namespace

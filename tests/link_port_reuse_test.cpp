// The launcher starts the next sender on the same port as soon as the last
// one ended: real sender processes on a real Xvfb, one after the other on
// one port, each connection ended another way. Where the sender closed
// first, its end of that connection still holds the port (TIME_WAIT, or
// FIN_WAIT_2 while the tablet keeps its end), and the next sender must
// listen all the same.
#include <gtest/gtest.h>

#include <functional>

#include "link_support.h"
#include "noise_square.h"
#include "sender_process.h"
#include "x_server_fixture.h"

namespace {

using LinkPortReuse = OnXvfb<640, 480>;

struct Ending {
    const char* what;
    // The tablet's behaviour (a link_client mode).
    const char* tablet;
    // Another build of the sender, or empty for the shipped one.
    std::string program;
    // What the test does once the tablet is connected, if anything.
    std::function<void(SenderProcess&, linktest::Child&)> end;
    // The sender's exit code, or -1 when it is killed.
    int code;
};

TEST_F(LinkPortReuse, NextSenderListensAtOnceAfterEveryEnding) {
    server->becomeDisplay();
    // A changing screen: pictures to fill a silent tablet's queues, and to
    // fail in the encoder.
    NoiseSquare noise(server->display(), 48);
    linktest::TempDir dir;
    const std::string forwarder = linktest::copyClient(dir.path(), "adb");
    const int port = linktest::freePort();
    const std::string ready = "ready: waiting for the tablet on 127.0.0.1:" + std::to_string(port);
    const std::string failing = std::string(VYM_BINARY_DIR) + "/tests/failing_encoder_sender/failing_encoder_sender";

    const Ending endings[] = {
        {"the tablet left",
         "hold",
         {},
         [](SenderProcess&, linktest::Child& tablet) {
             ::kill(tablet.pid(), SIGKILL);
             tablet.wait();
         },
         0},
        // The sender closes first after 5 s without a byte taken.
        {"a silent tablet given up", "stall", {}, nullptr, 0},
        {"the encoder keeps failing", "hold", failing, nullptr, 4},
        {"the sender killed",
         "hold",
         {},
         [](SenderProcess& sender, linktest::Child&) { ::kill(sender.pid(), SIGKILL); },
         -1},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        SenderProcess sender({"--device", "screen", "--software", "--port", std::to_string(port)}, true, e.program);
        // The previous connection on this port ended a moment ago.
        ASSERT_TRUE(sender.waitFor(ready, 60)) << joined(sender.lines());
        linktest::Child tablet(forwarder, port, e.tablet);
        ASSERT_TRUE(sender.waitFor("tablet connected", 10)) << joined(sender.lines());
        if (e.end) e.end(sender, tablet);
        ASSERT_TRUE(sender.endsWithin(30)) << joined(sender.lines());
        EXPECT_EQ(sender.exitCode(), e.code) << joined(sender.lines());
    }
    // The last sender was killed with the tablet still connected.
    SenderProcess next({"--device", "screen", "--software", "--port", std::to_string(port)});
    EXPECT_TRUE(next.waitFor(ready, 60)) << joined(next.lines());
}

}  // namespace

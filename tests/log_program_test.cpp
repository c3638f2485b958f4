// The shipped program's log as a launcher reads it: one line per message
// whatever the texts from outside hold, and exit codes that hold when the
// launcher has stopped reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "link_support.h"
#include "sender_process.h"
#include "x_server_fixture.h"

namespace {

using LogProgram = OnXvfb<640, 480>;

TEST_F(LogProgram, TextsFromOutsideStayOnTheirLine) {
    server->becomeDisplay();
    const std::string forged = "ready: waiting for the tablet on 127.0.0.1:7777";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;
    };
    const Case cases[] = {
        {{"--device", "screen\n" + forged, "--port", std::to_string(linktest::freePort())},
         2,
         "monitor screen\\n" + forged + " not found"},
        {{"--list", "--device", "\x1b]0;title\x07screen\r\n" + forged},
         0,
         "monitor \\x1b]0;title\\x07screen\\r\\n" + forged + " not found"},
        {{"--fps", "30", "--x\n" + forged}, 1, "unknown option --x\\n" + forged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SenderProcess sender(c.args);
        sender.waitFor("(the log's end)", 60);
        EXPECT_EQ(sender.exitCode(), c.code) << joined(sender.lines());
        const std::vector<std::string>& lines = sender.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1) << joined(lines);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), forged), 0) << joined(lines);
    }
}

// The log's output errors are ignored: a launcher that closed its end of
// standard error still gets the exit code, not the end of the process by a
// signal.
TEST_F(LogProgram, ExitCodesHoldWithNobodyReadingTheLog) {
    server->becomeDisplay();
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{"--bogus"}, 1},
        {{"--port", "0"}, 2},
        {{"--device", "nosuch", "--port", std::to_string(linktest::freePort())}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        SenderProcess sender(c.args, false);
        ASSERT_TRUE(sender.endsWithin(60));
        EXPECT_EQ(sender.exitCode(), c.code);
    }

    // A whole connection: every line of it goes nowhere, and the tablet's
    // departure still ends the process with 0.
    linktest::TempDir dir;
    const std::string forwarder = linktest::copyClient(dir.path(), "adb");
    const int port = linktest::freePort();
    SenderProcess sender({"--device", "screen", "--software", "--port", std::to_string(port)}, false);
    // The forwarder tries until the listener is there, then leaves once the
    // first picture has come.
    int client = 3;
    for (int i = 0; i < 600 && client == 3; ++i) {
        client = linktest::Child(forwarder, port, "first").wait();
        if (client == 3) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(client, 0) << "no picture came";
    ASSERT_TRUE(sender.endsWithin(20));
    EXPECT_EQ(sender.exitCode(), 0);
}

}  // namespace

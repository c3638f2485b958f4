// The shipped program's log as a launcher reads it: one line per message
// whatever the texts from outside hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "link_support.h"
#include "sender_process.h"
#include "x_server.h"

namespace {

TEST(LogProgram, TextsFromOutsideStayOnTheirLine) {
    auto server = XServer::xvfb(640, 480);
    if (!server) GTEST_SKIP() << XServer::missing();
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

}  // namespace

// The shipped program on a real Xvfb: it listens, turns away a program
// that is not the forwarder and goes on waiting, then admits the
// forwarder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "link_support.h"
#include "sender_process.h"
#include "x_server_fixture.h"

namespace {

using LinkProgram = OnXvfb<640, 480>;

TEST_F(LinkProgram, RefusesOtherProgramsKeepsWaitingAndAdmitsTheForwarder) {
    server->becomeDisplay();
    linktest::TempDir dir;
    const std::string other = linktest::copyClient(dir.path(), "notepad.exe");
    const std::string forwarder = linktest::copyClient(dir.path(), "adb");
    const int port = linktest::freePort();
    const std::string ready = "ready: waiting for the tablet on 127.0.0.1:" + std::to_string(port);

    SenderProcess sender({"--device", "screen", "--software", "--port", std::to_string(port)});
    ASSERT_TRUE(sender.waitFor(ready, 60)) << joined(sender.lines());

    linktest::Child refused(other, port, "hold");
    EXPECT_TRUE(sender.waitFor("refused a connection from notepad.exe", 10)) << joined(sender.lines());
    EXPECT_EQ(refused.wait(), 0);

    linktest::Child admitted(forwarder, port, "hold");
    ASSERT_TRUE(sender.waitFor("tablet connected", 10)) << joined(sender.lines());
    // One tablet per process: whoever else connects while it is served, on
    // either address and even as the forwarder, is closed at once, and the
    // port stays the sender's.
    for (const char* family : {"4", "6"}) {
        SCOPED_TRACE(family);
        linktest::Child second(forwarder, port, "first", family);
        EXPECT_EQ(second.wait(), 4);
    }
    EXPECT_TRUE(sender.waitFor("refused a second connection while a tablet is served", 10)) << joined(sender.lines());

    // The tablet goes away; the process ends instead of waiting again.
    ::kill(admitted.pid(), SIGKILL);
    admitted.wait();
    ASSERT_TRUE(sender.endsWithin(10)) << joined(sender.lines());
    EXPECT_EQ(sender.exitCode(), 0);
}

TEST_F(LinkProgram, SigintOrSigtermEndsTheWaitOrTheStreamWithExitZero) {
    server->becomeDisplay();
    linktest::TempDir dir;
    const std::string forwarder = linktest::copyClient(dir.path(), "adb");
    for (int number : {SIGINT, SIGTERM}) {
        for (bool streaming : {false, true}) {
            SCOPED_TRACE(std::to_string(number) + (streaming ? " streaming" : " waiting"));
            const int port = linktest::freePort();
            SenderProcess sender({"--device", "screen", "--software", "--port", std::to_string(port)});
            ASSERT_TRUE(sender.waitFor("ready: waiting for the tablet on 127.0.0.1:" + std::to_string(port), 60))
                << joined(sender.lines());
            std::unique_ptr<linktest::Child> tablet;
            if (streaming) {
                tablet = std::make_unique<linktest::Child>(forwarder, port, "hold");
                ASSERT_TRUE(sender.waitFor("tablet connected", 10)) << joined(sender.lines());
            }
            sender.signal(number);
            const std::string farewell =
                streaming ? "stopped on request: tablet disconnected" : "stopped before a tablet came";
            EXPECT_TRUE(sender.waitFor(farewell, 10)) << joined(sender.lines());
            ASSERT_TRUE(sender.endsWithin(10)) << joined(sender.lines());
            EXPECT_EQ(sender.exitCode(), 0);
            // The connection was closed, not left to the process's end.
            if (tablet) {
                EXPECT_EQ(tablet->wait(), 0);
            }
        }
    }
}

// A stop signal may land on any of the sender's threads (the encoder's
// among them), where it interrupts nothing of the main thread's: the
// handler shuts the listeners down, which ends the wait wherever it runs.
TEST_F(LinkProgram, AStopThatLandsOnAnotherThreadStillEndsTheWait) {
    server->becomeDisplay();
    const int port = linktest::freePort();
    SenderProcess sender({"--device", "screen", "--software", "--port", std::to_string(port)});
    ASSERT_TRUE(sender.waitFor("ready: waiting for the tablet on 127.0.0.1:" + std::to_string(port), 60))
        << joined(sender.lines());
    pid_t other = 0;
    DIR* tasks = ::opendir(("/proc/" + std::to_string(sender.pid()) + "/task").c_str());
    ASSERT_NE(tasks, nullptr);
    while (dirent* entry = ::readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid > 0 && tid != sender.pid()) other = tid;
    }
    ::closedir(tasks);
    if (other == 0) GTEST_SKIP() << "the sender runs one thread only";
    ASSERT_EQ(::syscall(SYS_tgkill, sender.pid(), other, SIGTERM), 0);
    EXPECT_TRUE(sender.waitFor("stopped before a tablet came", 10)) << joined(sender.lines());
    ASSERT_TRUE(sender.endsWithin(10)) << joined(sender.lines());
    EXPECT_EQ(sender.exitCode(), 0);
}

}  // namespace

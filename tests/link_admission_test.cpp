// Admission on a real listener, by real processes started from copies of
// the client program under the names they pose as.
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <filesystem>
#include <thread>

#include "app/sender.h"
#include "link/listener.h"
#include "link_support.h"
#include "platform/faults.h"
#include "platform/handles.h"
#include "test_support.h"

namespace {

using linktest::Child;

class Admission : public ::testing::Test {
protected:
    void SetUp() override {
        for (int tries = 0; tries < 20 && tabletPort.v4 == INVALID_SOCKET; ++tries) {
            port = linktest::freePort();
            openTabletPort(port, tabletPort);
        }
        ASSERT_NE(tabletPort.v4, INVALID_SOCKET);
        ASSERT_NE(tabletPort.v6, INVALID_SOCKET);
        sender.options.port = port;
        handlesBefore = platform::handles::openCount();
    }
    void TearDown() override {
        closeTabletPort(tabletPort);
        if (sender.peerSocket != INVALID_SOCKET) closesocket(sender.peerSocket);
        sender.peerSocket = INVALID_SOCKET;
        platform::faults::clear();
        EXPECT_EQ(platform::handles::openCount(), handlesBefore);
    }
    std::string program(const std::string& name) { return linktest::copyClient(dir.path(), name); }

    Sender sender;
    TabletPort& tabletPort = sender.tabletPort;
    int port = 0;
    int handlesBefore = 0;
    linktest::TempDir dir;
};

TEST_F(Admission, ForwarderNamesAreAdmittedOthersRefused) {
    struct Case {
        const char* name;
        bool admitted;
        const char* shown = nullptr;  // in the refusal line, when not the name itself
    };
    // Linux names the forwarder without an extension, so adb and pwsh are
    // its names here too.
    const Case cases[] = {
        {"adb.exe", true},
        {"ADB.EXE", true},
        {"adb", true},
        {"pwsh", true},
        {"PowerShell.exe", true},
        {"adb.exe.bak", false},
        {"notepad.exe", false},
        {"xadb", false},
        // A name cannot add a line of its own to the log, nor steer the
        // terminal.
        {"adb\ntablet connected", false, "adb\\ntablet connected"},
        {"x\x1b[2Jy", false, "x\\x1b[2Jy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child child(program(c.name), port, "hold");
        StderrCapture capture;
        Arrival arrival = admitNext(sender, tabletPort.v4);
        if (c.admitted) {
            ASSERT_EQ(arrival, Arrival::Admitted);
            EXPECT_EQ(capture.text(), "tablet connected\n");
            // The port stays held while the tablet is served.
            EXPECT_NE(tabletPort.v4, INVALID_SOCKET);
            int noDelay = 0;
            socklen_t length = sizeof(noDelay);
            ::getsockopt(static_cast<int>(sender.peerSocket), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
            EXPECT_NE(noDelay, 0);
            closesocket(sender.peerSocket);
            sender.peerSocket = INVALID_SOCKET;
        } else {
            ASSERT_EQ(arrival, Arrival::Refused);
            EXPECT_EQ(capture.text(), std::string("refused a connection from ") + (c.shown ? c.shown : c.name) + "\n");
            EXPECT_EQ(sender.peerSocket, INVALID_SOCKET);
        }
        // Either way the client's connection has been closed.
        EXPECT_EQ(child.wait(), 0);
    }
}

// Over [::1] the same rule holds, with the owner found in the IPv6 table.
TEST_F(Admission, OverIpv6TheForwarderIsAdmittedOthersRefused) {
    struct Case {
        const char* name;
        bool admitted;
    };
    for (const Case& c : {Case{"adb", true}, Case{"notepad.exe", false}, Case{"ADB.EXE", true}}) {
        SCOPED_TRACE(c.name);
        Child child(program(c.name), port, "hold", "6");
        StderrCapture capture;
        Arrival arrival = admitNext(sender, tabletPort.v6);
        if (c.admitted) {
            ASSERT_EQ(arrival, Arrival::Admitted);
            EXPECT_EQ(capture.text(), "tablet connected\n");
            closesocket(sender.peerSocket);
            sender.peerSocket = INVALID_SOCKET;
        } else {
            ASSERT_EQ(arrival, Arrival::Refused);
            EXPECT_EQ(capture.text(), std::string("refused a connection from ") + c.name + "\n");
        }
        EXPECT_EQ(child.wait(), 0);
    }
}

// A program file replaced or deleted while its process runs (an SDK update
// replaces adb under a running server) still names the process by the
// path it was started from.
TEST_F(Admission, ProgramFileReplacedWhileItRunsKeepsItsName) {
    struct Case {
        const char* name;
        const char* change;  // "delete", "replace" or "none"
        bool admitted;
    };
    const Case cases[] = {
        {"adb", "replace", true},
        {"adb", "delete", true},
        {"notepad.exe", "delete", false},
        // Only a file that is gone loses the mark: one that is named so is
        // refused under its own name.
        {"adb (deleted)", "none", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.change);
        const std::string path = linktest::copyClient(dir.path() + "/" + std::to_string(++n), c.name);
        Child child(path, port, "hold");
        if (std::string(c.change) == "replace") {
            // As an update does it: the new file is renamed over the old.
            linktest::copyClient(dir.path() + "/new", c.name);
            std::filesystem::rename(dir.path() + "/new/" + c.name, path);
        } else if (std::string(c.change) == "delete") {
            std::filesystem::remove(path);
        }
        StderrCapture capture;
        Arrival arrival = admitNext(sender, tabletPort.v4);
        if (c.admitted) {
            ASSERT_EQ(arrival, Arrival::Admitted);
            EXPECT_EQ(capture.text(), "tablet connected\n");
            closesocket(sender.peerSocket);
            sender.peerSocket = INVALID_SOCKET;
        } else {
            ASSERT_EQ(arrival, Arrival::Refused);
            EXPECT_EQ(capture.text(), std::string("refused a connection from ") + c.name + "\n");
        }
        EXPECT_EQ(child.wait(), 0);
    }
}

TEST_F(Admission, KeepsWaitingAfterRefusalsThenHoldsTheOnlyConnection) {
    std::string others[] = {program("notepad.exe"), program("adb.exe.bak")};
    std::string forwarder = program("adb");
    std::unique_ptr<Child> admittedChild;
    // The clients come one after the other, each once the one before it
    // has been answered, while the loop waits in accept.
    std::thread clients([&] {
        for (const std::string& p : others) Child(p, port, "hold").wait();
        admittedChild = std::make_unique<Child>(forwarder, port, "hold");
    });
    StderrCapture capture;
    bool admitted = acceptTablet(sender, tabletPort);
    clients.join();
    ASSERT_TRUE(admitted);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"refused a connection from notepad.exe",
                                                         "refused a connection from adb.exe.bak", "tablet connected"}));
    // The port is still held: whoever connects next, on either address, is
    // turned away by the sender, not by the system, so nobody else can
    // take the port meanwhile.
    ASSERT_NE(tabletPort.v4, INVALID_SOCKET);
    ASSERT_NE(tabletPort.v6, INVALID_SOCKET);
    const int second = linktest::connectTo(port);
    const int third = linktest::connectTo6(port);
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);
    StderrCapture turnedAway;
    turnAwayOthers(sender);
    EXPECT_EQ(turnedAway.lines(), (std::vector<std::string>{"refused a second connection while a tablet is served",
                                                            "refused a second connection while a tablet is served"}));
    for (int client : {second, third}) {
        char byte;
        EXPECT_TRUE(linktest::waitReadable(client));
        EXPECT_EQ(::read(client, &byte, 1), 0);
        ::close(client);
    }
    // Nothing waiting: nothing to say.
    StderrCapture quiet;
    turnAwayOthers(sender);
    EXPECT_EQ(quiet.text(), "");
    closesocket(sender.peerSocket);
    sender.peerSocket = INVALID_SOCKET;
    EXPECT_EQ(admittedChild->wait(), 0);
}

TEST_F(Admission, ProcessThatHasExitedCannotBeTold) {
    Child(program("adb.exe"), port, "close").wait();
    platform::faults::countCalls(true);
    StderrCapture capture;
    EXPECT_EQ(admitNext(sender, tabletPort.v4), Arrival::Refused);
    EXPECT_EQ(capture.text(), "refused a connection: could not tell which program it came from\n");
    // Five looks, each a size query and a read.
    EXPECT_EQ(platform::faults::calls("GetExtendedTcpTable"), 10);
    EXPECT_EQ(platform::faults::calls("OpenProcess"), 0);
}

TEST_F(Admission, ImagePathLongerThanMaxPathIsAskedForAgainAndAdmitted) {
    std::string deep = dir.path();
    while (deep.size() < 300) deep += "/" + std::string(60, 'd');
    Child child(linktest::copyClient(deep, "adb.exe"), port, "hold");
    platform::faults::countCalls(true);
    StderrCapture capture;
    EXPECT_EQ(admitNext(sender, tabletPort.v4), Arrival::Admitted);
    EXPECT_EQ(capture.text(), "tablet connected\n");
    // Once with MAX_PATH, once with a buffer large enough.
    EXPECT_EQ(platform::faults::calls("QueryFullProcessImageNameW"), 2);
    EXPECT_EQ(platform::faults::calls("CloseHandle"), 1);
    if (sender.peerSocket != INVALID_SOCKET) closesocket(sender.peerSocket);
    sender.peerSocket = INVALID_SOCKET;
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(Admission, BackslashInALinuxFileNameIsNoSeparator) {
    // "x\\adb.exe" is one file name here; read as a Win32 path it would end
    // in adb.exe.
    Child child(program("x\\adb.exe"), port, "hold");
    StderrCapture capture;
    EXPECT_EQ(admitNext(sender, tabletPort.v4), Arrival::Refused);
    EXPECT_EQ(capture.text(), "");
    if (sender.peerSocket != INVALID_SOCKET) closesocket(sender.peerSocket);
    sender.peerSocket = INVALID_SOCKET;
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(Admission, FloodOfRefusedAndVanishingConnectionsLeaksNothing) {
    StderrCapture capture;
    const int descriptorsBefore = linktest::openDescriptors();
    for (int i = 0; i < 40; ++i) {
        // This test program is no forwarder.
        int client = linktest::connectTo(port);
        ASSERT_GE(client, 0);
        if (i % 4 == 3) linktest::resetAndClose(client);
        EXPECT_EQ(admitNext(sender, tabletPort.v4), Arrival::Refused);
        if (i % 4 != 3) ::close(client);
        EXPECT_EQ(sender.peerSocket, INVALID_SOCKET);
    }
    EXPECT_EQ(linktest::openDescriptors(), descriptorsBefore);
    EXPECT_EQ(platform::handles::openCount(), handlesBefore);
    // Still listening, and still admitting the forwarder.
    Child child(program("adb.exe"), port, "hold");
    EXPECT_EQ(admitNext(sender, tabletPort.v4), Arrival::Admitted);
    for (const std::string& line : capture.lines()) {
        EXPECT_TRUE(line == "refused a connection from vym_tests" ||
                    line == "refused a connection: could not tell which program it came from" ||
                    line == "tablet connected")
            << line;
    }
}

TEST_F(Admission, FailedAcceptClosesThePort) {
    const int client = linktest::connectTo(port);
    ASSERT_GE(client, 0);
    platform::faults::failOn("accept", 1, 1);
    StderrCapture capture;
    EXPECT_FALSE(acceptTablet(sender, tabletPort));
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(sender.peerSocket, INVALID_SOCKET);
    EXPECT_EQ(tabletPort.v4, INVALID_SOCKET);
    EXPECT_EQ(tabletPort.v6, INVALID_SOCKET);
    EXPECT_EQ(linktest::connectTo(port), -1);
    EXPECT_EQ(linktest::connectTo6(port), -1);
    ::close(client);
}

}  // namespace

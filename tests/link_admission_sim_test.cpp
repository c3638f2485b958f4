// Admission against a scripted TCP table and process list, for the cases a
// real system will not show on demand. The connections themselves are real
// loopback connections from this test program.
#include <gtest/gtest.h>

#include "app/sender.h"
#include "link/listener.h"
#include "link_support.h"
#include "platform/faults.h"
#include "platform/handles.h"
#include "platform/sim/net/net_sim.h"
#include "platform/test_clock.h"
#include "test_support.h"

namespace {

constexpr DWORD kForwarderPid = 4100;
constexpr DWORD kOtherPid = 4200;

class SimAdmission : public ::testing::Test {
protected:
    void SetUp() override {
        for (int tries = 0; tries < 20 && listenSocket == INVALID_SOCKET; ++tries) {
            port = linktest::freePort();
            listenSocket = openListener(port);
        }
        ASSERT_NE(listenSocket, INVALID_SOCKET);
        sender.options.port = port;
        net.process(kForwarderPid, "C:\\platform-tools\\adb.exe");
        net.process(kOtherPid, "C:\\Windows\\notepad.exe");
        platform::testclock::install();
        handlesBefore = platform::handles::openCount();
    }
    void TearDown() override {
        for (int fd : clients) ::close(fd);
        if (listenSocket != INVALID_SOCKET) closesocket(listenSocket);
        if (sender.peerSocket != INVALID_SOCKET) closesocket(sender.peerSocket);
        platform::testclock::uninstall();
        platform::faults::clear();
        EXPECT_EQ(platform::handles::openCount(), handlesBefore);
    }
    // A connection waiting in the backlog; returns its local port.
    int connectClient() {
        int fd = linktest::connectTo(port);
        EXPECT_GE(fd, 0);
        clients.push_back(fd);
        return linktest::localPort(fd);
    }

    Sender sender;
    SOCKET listenSocket = INVALID_SOCKET;
    int port = 0;
    int handlesBefore = 0;
    std::vector<int> clients;
    sim::NetSim net;
};

TEST_F(SimAdmission, OutcomesOfTheLookupAndTheQueries) {
    struct Case {
        const char* what;
        // Scripts the world for a client at `peer` connected to `port`.
        void (*script)(sim::NetSim& net, int peer, int port);
        Arrival arrival;
        const char* line;  // the log line, "" for none
        std::int64_t waitedMs;
    };
    const Case cases[] = {
        {"forwarder", [](auto& n, int peer, int port) { n.connection(peer, port, kForwarderPid); }, Arrival::Admitted,
         "tablet connected\n", 0},
        {"process that cannot be opened",
         [](auto& n, int peer, int port) { n.connection(peer, port, 4300).unopenable(4300); }, Arrival::Refused,
         "refused a connection from process 4300 (cannot inspect it)\n", 0},
        {"process that has gone", [](auto& n, int peer, int port) { n.connection(peer, port, 4400); }, Arrival::Refused,
         "refused a connection from process 4400 (cannot inspect it)\n", 0},
        {"no row", [](auto&, int, int) {}, Arrival::Refused,
         "refused a connection: could not tell which program it came from\n", 100},
        {"row without a process", [](auto& n, int peer, int port) { n.connection(peer, port, 0); }, Arrival::Refused,
         "refused a connection: could not tell which program it came from\n", 100},
        {"row listed on the fifth look",
         [](auto& n, int peer, int port) { n.connectionFromRead(9, peer, port, kForwarderPid); }, Arrival::Admitted,
         "tablet connected\n", 80},
        {"row listed too late",
         [](auto& n, int peer, int port) { n.connectionFromRead(11, peer, port, kForwarderPid); }, Arrival::Refused,
         "refused a connection: could not tell which program it came from\n", 100},
        {"first matching row decides",
         [](auto& n, int peer, int port) { n.connection(peer, port, kOtherPid).connection(peer, port, kForwarderPid); },
         Arrival::Refused, "refused a connection from notepad.exe\n", 0},
        {"rows that do not match are passed over",
         [](auto& n, int peer, int port) {
             n.row(MIB_TCP_STATE_ESTAB, "10.0.0.7", peer, "127.0.0.1", port, kOtherPid)
                 .connection(peer, port + 1, kOtherPid)
                 .connection(peer + 1, port, kOtherPid)
                 .connection(port, peer, kOtherPid)
                 .row(MIB_TCP_STATE_TIME_WAIT, "127.0.0.1", peer, "10.9.9.9", port, kForwarderPid);
         },
         Arrival::Admitted, "tablet connected\n", 0},
        // A buffer too small is made larger: an adb.exe deep in a user's
        // folders is still the forwarder.
        {"image path longer than 260 characters",
         [](auto& n, int peer, int port) {
             n.connection(peer, port, 4500).process(4500, "C:\\" + std::string(250, 'x') + "\\adb.exe");
         },
         Arrival::Admitted, "tablet connected\n", 0},
        {"image path of 2000 characters",
         [](auto& n, int peer, int port) {
             n.connection(peer, port, 4500).process(4500, "C:\\" + std::string(1989, 'x') + "\\adb.exe");
         },
         Arrival::Admitted, "tablet connected\n", 0},
        {"image path longer than any Windows has",
         [](auto& n, int peer, int port) {
             n.connection(peer, port, 4500).process(4500, "C:\\" + std::string(40000, 'x') + "\\adb.exe");
         },
         Arrival::Refused, "", 0},
        {"image path of 259 characters",
         [](auto& n, int peer, int port) {
             n.connection(peer, port, 4500).process(4500, "C:\\" + std::string(248, 'x') + "\\adb.exe");
         },
         Arrival::Admitted, "tablet connected\n", 0},
        {"path without a backslash",
         [](auto& n, int peer, int port) { n.connection(peer, port, 4600).process(4600, "PowerShell.EXE"); },
         Arrival::Admitted, "tablet connected\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.reset();
        net.process(kForwarderPid, "C:\\platform-tools\\adb.exe").process(kOtherPid, "C:\\Windows\\notepad.exe");
        if (listenSocket == INVALID_SOCKET) listenSocket = openListener(port);
        ASSERT_NE(listenSocket, INVALID_SOCKET);
        const int peer = connectClient();
        c.script(net, peer, port);
        const std::int64_t start = platform::testclock::ticks();
        StderrCapture capture;
        EXPECT_EQ(admitNext(sender, listenSocket), c.arrival);
        EXPECT_EQ(capture.text(), c.line);
        EXPECT_EQ((platform::testclock::ticks() - start) / 10'000, c.waitedMs);
        EXPECT_EQ(platform::handles::openCount(), handlesBefore);
        if (c.arrival == Arrival::Admitted) {
            // The port stays held while the tablet is served.
            EXPECT_NE(listenSocket, INVALID_SOCKET);
            closesocket(sender.peerSocket);
            sender.peerSocket = INVALID_SOCKET;
        } else {
            EXPECT_EQ(sender.peerSocket, INVALID_SOCKET);
            EXPECT_NE(listenSocket, INVALID_SOCKET);
        }
    }
}

TEST_F(SimAdmission, FailingCallsRefuseQuietlyOrWithTheirLine) {
    struct Case {
        const char* call;
        int nth;
        const char* line;
        int tableCalls;
    };
    const Case cases[] = {
        // Without the peer's address the connection is dropped unseen.
        {"getpeername", 1, "", 0},
        // The size query's result is not looked at; the read's is.
        {"GetExtendedTcpTable", 1, "tablet connected\n", 2},
        {"GetExtendedTcpTable", 2, "tablet connected\n", 4},
        {"OpenProcess", 1, "refused a connection from process 4100 (cannot inspect it)\n", 2},
        {"QueryFullProcessImageNameW", 1, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.nth));
        platform::faults::clear();
        platform::faults::countCalls(true);
        if (listenSocket == INVALID_SOCKET) listenSocket = openListener(port);
        const int peer = connectClient();
        net.connection(peer, port, kForwarderPid);
        platform::faults::failOn(c.call, c.nth, ERROR_NOT_ENOUGH_MEMORY);
        StderrCapture capture;
        Arrival arrival = admitNext(sender, listenSocket);
        EXPECT_EQ(capture.text(), c.line);
        if (std::string(c.call) == "GetExtendedTcpTable") {
            EXPECT_EQ(arrival, Arrival::Admitted);
        } else {
            EXPECT_EQ(arrival, Arrival::Refused);
        }
        EXPECT_EQ(platform::faults::calls("GetExtendedTcpTable"), c.tableCalls);
        if (arrival == Arrival::Admitted) {
            closesocket(sender.peerSocket);
            sender.peerSocket = INVALID_SOCKET;
        }
    }
}

TEST_F(SimAdmission, TableThatCannotBeReadIsRefusedAfterFiveLooks) {
    connectClient();
    platform::faults::failAlways("GetExtendedTcpTable", ERROR_NOT_ENOUGH_MEMORY);
    const std::int64_t start = platform::testclock::ticks();
    StderrCapture capture;
    EXPECT_EQ(admitNext(sender, listenSocket), Arrival::Refused);
    EXPECT_EQ(capture.text(), "refused a connection: could not tell which program it came from\n");
    EXPECT_EQ(platform::faults::calls("GetExtendedTcpTable"), 10);
    EXPECT_EQ(platform::testclock::ticks() - start, 100 * 10'000);
}

}  // namespace

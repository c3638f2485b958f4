// The layer under the link on the running system: the TCP table from
// /proc, the process queries, and the Winsock calls whose Linux behaviour
// differs from the C library's.
#include <gtest/gtest.h>

#include <cstring>

#include "link/listener.h"
#include "link_support.h"
#include "platform/faults.h"
#include "platform/handles.h"
#include "platform/iphlpapi.h"
#include "platform/linux/net/proc_tcp.h"
#include "platform/processthreads.h"

namespace {

std::vector<MIB_TCPROW_OWNER_PID> readTable(TCP_TABLE_CLASS tableClass, BOOL order = FALSE) {
    DWORD size = 0;
    EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, order, AF_INET, tableClass, 0), ERROR_INSUFFICIENT_BUFFER);
    std::vector<unsigned char> buffer(size + 4096);
    size = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(GetExtendedTcpTable(buffer.data(), &size, order, AF_INET, tableClass, 0), NO_ERROR);
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), 4);
    std::vector<MIB_TCPROW_OWNER_PID> rows(count);
    std::memcpy(rows.data(), buffer.data() + 4, count * sizeof(MIB_TCPROW_OWNER_PID));
    return rows;
}

const MIB_TCPROW_OWNER_PID* findRow(const std::vector<MIB_TCPROW_OWNER_PID>& rows, int localPort, int remotePort) {
    for (const auto& r : rows) {
        if (r.dwLocalPort == htons(static_cast<uint16_t>(localPort)) &&
            r.dwRemotePort == htons(static_cast<uint16_t>(remotePort)))
            return &r;
    }
    return nullptr;
}

TEST(TcpTable, ListsLoopbackConnectionsWithTheirOwners) {
    int port = linktest::freePort();
    SOCKET listener = openListener(port);
    ASSERT_NE(listener, INVALID_SOCKET);
    int client = linktest::connectTo(port);
    ASSERT_GE(client, 0);
    const int peer = linktest::localPort(client);

    auto rows = readTable(TCP_TABLE_OWNER_PID_CONNECTIONS);
    const MIB_TCPROW_OWNER_PID* mine = findRow(rows, peer, port);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->dwState, MIB_TCP_STATE_ESTAB);
    EXPECT_EQ(mine->dwLocalAddr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(mine->dwRemoteAddr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(mine->dwOwningPid, static_cast<DWORD>(getpid()));
    // The end waiting in the backlog is listed too; the listener is not.
    EXPECT_NE(findRow(rows, port, peer), nullptr);
    EXPECT_EQ(findRow(rows, port, 0), nullptr);

    auto listeners = readTable(TCP_TABLE_OWNER_PID_LISTENER);
    const MIB_TCPROW_OWNER_PID* listening = findRow(listeners, port, 0);
    ASSERT_NE(listening, nullptr);
    EXPECT_EQ(listening->dwState, MIB_TCP_STATE_LISTEN);
    EXPECT_EQ(listening->dwOwningPid, static_cast<DWORD>(getpid()));

    auto sorted = readTable(TCP_TABLE_OWNER_PID_ALL, TRUE);
    for (size_t i = 1; i < sorted.size(); ++i) {
        auto key = [](const MIB_TCPROW_OWNER_PID& r) {
            return std::make_tuple(ntohl(r.dwLocalAddr), ntohs(static_cast<uint16_t>(r.dwLocalPort)),
                                   ntohl(r.dwRemoteAddr), ntohs(static_cast<uint16_t>(r.dwRemotePort)));
        };
        EXPECT_LE(key(sorted[i - 1]), key(sorted[i]));
    }
    ::close(client);
    closesocket(listener);
}

TEST(TcpTable, SizeProtocol) {
    int port = linktest::freePort();
    SOCKET listener = openListener(port);
    int client = linktest::connectTo(port);
    ASSERT_GE(client, 0);
    DWORD needed = 0;
    ASSERT_EQ(GetExtendedTcpTable(nullptr, &needed, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0),
              ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GE(needed, 4 + 2 * sizeof(MIB_TCPROW_OWNER_PID));
    EXPECT_EQ((needed - 4) % sizeof(MIB_TCPROW_OWNER_PID), 0u);

    std::vector<unsigned char> buffer(needed + 4096, 0xEE);
    DWORD size = 3;
    EXPECT_EQ(GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0),
              ERROR_INSUFFICIENT_BUFFER);
    // Other connections come and go meanwhile, so only the form is fixed.
    EXPECT_EQ((size - 4) % sizeof(MIB_TCPROW_OWNER_PID), 0u);
    EXPECT_GT(size, 3u);
    EXPECT_EQ(buffer[0], 0xEE);  // nothing written to too small a buffer

    EXPECT_EQ(GetExtendedTcpTable(nullptr, nullptr, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0),
              ERROR_INVALID_PARAMETER);
    size = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_UNIX, TCP_TABLE_OWNER_PID_CONNECTIONS, 0),
              ERROR_INVALID_PARAMETER);
    ::close(client);
    closesocket(listener);
}

// The IPv6 table: a connection over [::1] is listed with this process as
// the owner of both ends, its listener among the listeners, each in the
// Windows layout; and the kernel's lines read back to the same row.
TEST(TcpTable, Ipv6RowsOfARealConnection) {
    const int port = linktest::freePort();
    bool noLoopback = false, taken = false;
    SOCKET listener = openListener6(port, noLoopback, taken);
    ASSERT_NE(listener, INVALID_SOCKET);
    const int client = linktest::connectTo6(port);
    ASSERT_GE(client, 0);
    sockaddr_in6 local{};
    socklen_t length = sizeof(local);
    ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
    const unsigned short clientPort = ntohs(local.sin6_port);

    auto rows = [](TCP_TABLE_CLASS tableClass) {
        DWORD size = 0;
        EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET6, tableClass, 0), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ((size - 4) % sizeof(MIB_TCP6ROW_OWNER_PID), 0u);
        std::vector<unsigned char> buffer(size + 4096);
        size = static_cast<DWORD>(buffer.size());
        EXPECT_EQ(GetExtendedTcpTable(buffer.data(), &size, TRUE, AF_INET6, tableClass, 0),
                  static_cast<DWORD>(NO_ERROR));
        DWORD count = 0;
        std::memcpy(&count, buffer.data(), 4);
        std::vector<MIB_TCP6ROW_OWNER_PID> out(count);
        if (count > 0) std::memcpy(out.data(), buffer.data() + 4, count * sizeof(MIB_TCP6ROW_OWNER_PID));
        return out;
    };
    const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    bool clientEnd = false;
    for (const MIB_TCP6ROW_OWNER_PID& row : rows(TCP_TABLE_OWNER_PID_CONNECTIONS)) {
        if (ntohs(static_cast<uint16_t>(row.dwLocalPort)) != clientPort) continue;
        clientEnd = true;
        EXPECT_EQ(std::memcmp(row.ucLocalAddr, loopback, 16), 0);
        EXPECT_EQ(std::memcmp(row.ucRemoteAddr, loopback, 16), 0);
        EXPECT_EQ(ntohs(static_cast<uint16_t>(row.dwRemotePort)), port);
        EXPECT_EQ(row.dwState, static_cast<DWORD>(MIB_TCP_STATE_ESTAB));
        EXPECT_EQ(row.dwOwningPid, static_cast<DWORD>(getpid()));
    }
    EXPECT_TRUE(clientEnd);
    bool listening = false;
    for (const MIB_TCP6ROW_OWNER_PID& row : rows(TCP_TABLE_OWNER_PID_LISTENER))
        listening |=
            ntohs(static_cast<uint16_t>(row.dwLocalPort)) == port && row.dwOwningPid == static_cast<DWORD>(getpid());
    EXPECT_TRUE(listening);
    // As the admission finds the forwarder.
    EXPECT_EQ(findOwningProcess(AF_INET6, clientPort, port), static_cast<DWORD>(getpid()));
    EXPECT_FALSE(otherListenerOn(port));
    ::close(client);
    closesocket(listener);

    MIB_TCP6ROW_OWNER_PID row{};
    unsigned long inode = 0;
    ASSERT_TRUE(platform::proc::parseTcp6Line(
        "   3: 00000000000000000000000001000000:1E61 0000000000000000FFFF00000100007F:D2A4 01 00000000:00000000 "
        "00:00000000 00000000     0        0 123456 1 0000000000000000 20 4 30 10 -1",
        row, inode));
    EXPECT_EQ(std::memcmp(row.ucLocalAddr, loopback, 16), 0);
    const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(row.ucRemoteAddr, mapped, 16), 0);
    EXPECT_EQ(ntohs(static_cast<uint16_t>(row.dwLocalPort)), 0x1E61);
    EXPECT_EQ(ntohs(static_cast<uint16_t>(row.dwRemotePort)), 0xD2A4);
    EXPECT_EQ(row.dwState, static_cast<DWORD>(MIB_TCP_STATE_ESTAB));
    EXPECT_EQ(inode, 123456u);
    for (const char* bad : {"  sl  local_address                         remote_address",
                            "   3: 0000000000000000000000000100000:1E61 00000000000000000000000000000000:0000 0A"}) {
        EXPECT_FALSE(platform::proc::parseTcp6Line(bad, row, inode)) << bad;
    }
}

TEST(TcpTable, ProcLines) {
    struct Case {
        const char* line;
        bool parses;
        MIB_TCPROW_OWNER_PID row;
        unsigned long inode;
    };
    const Case cases[] = {
        {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode",
         false,
         {},
         0},
        {"   0: 0100007F:1E61 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 23456 1 "
         "0000000000000000 100 0 0 10 0",
         true,
         {MIB_TCP_STATE_LISTEN, htonl(0x7F000001), htons(0x1E61), 0, 0, 0},
         23456},
        {"  12: 0100007F:D2A4 0100007F:1E61 01 00000000:00000000 00:00000000 00000000  1000        0 99887766 1 "
         "0000000000000000 20 4 30 10 -1",
         true,
         {MIB_TCP_STATE_ESTAB, htonl(0x7F000001), htons(0xD2A4), htonl(0x7F000001), htons(0x1E61), 0},
         99887766},
        {"   3: 0100007F:D2A6 0100007F:1E61 06 00000000:00000000 03:00001770 00000000     0        0 0 3 "
         "0000000000000000",
         true,
         {MIB_TCP_STATE_TIME_WAIT, htonl(0x7F000001), htons(0xD2A6), htonl(0x7F000001), htons(0x1E61), 0},
         0},
        {"   4: 0A00000A:0016 6400A8C0:C350 0C 00000000:00000000 02:0000002A 00000000     0        0 0 0 "
         "0000000000000000",
         true,
         {MIB_TCP_STATE_SYN_RCVD, htonl(0x0A00000A), htons(0x16), htonl(0xC0A80064), htons(0xC350), 0},
         0},
        {"garbage", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MIB_TCPROW_OWNER_PID row{};
        unsigned long inode = 12345;
        ASSERT_EQ(platform::proc::parseTcpLine(c.line, row, inode), c.parses);
        if (!c.parses) continue;
        EXPECT_EQ(row.dwState, c.row.dwState);
        EXPECT_EQ(row.dwLocalAddr, c.row.dwLocalAddr);
        EXPECT_EQ(row.dwLocalPort, c.row.dwLocalPort);
        EXPECT_EQ(row.dwRemoteAddr, c.row.dwRemoteAddr);
        EXPECT_EQ(row.dwRemotePort, c.row.dwRemotePort);
        EXPECT_EQ(inode, c.inode);
    }
}

TEST(ProcessQueries, ImageNameInWin32FormAndTheBufferLimit) {
    linktest::TempDir dir;
    const std::string program = linktest::copyClient(dir.path() + "/sub dir", "adb.exe");
    // The client stays while it is connected.
    int port = linktest::freePort();
    SOCKET listener = openListener(port);
    linktest::Child child(program, port, "hold");
    const int handlesBefore = platform::handles::openCount();

    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(child.pid()));
    ASSERT_NE(process, nullptr);
    std::wstring expected;
    for (char c : program) expected += c == '/' ? L'\\' : static_cast<wchar_t>(c);

    std::vector<wchar_t> path(expected.size() + 1);
    DWORD size = static_cast<DWORD>(path.size());
    ASSERT_TRUE(QueryFullProcessImageNameW(process, 0, path.data(), &size));
    EXPECT_EQ(std::wstring(path.data()), expected);
    EXPECT_EQ(size, expected.size());

    // One character short: the terminating zero does not fit.
    size = static_cast<DWORD>(expected.size());
    EXPECT_FALSE(QueryFullProcessImageNameW(process, 0, path.data(), &size));

    size = static_cast<DWORD>(path.size());
    ASSERT_TRUE(QueryFullProcessImageNameW(process, PROCESS_NAME_NATIVE, path.data(), &size));
    EXPECT_EQ(std::wstring(path.data()), std::wstring(program.begin(), program.end()));

    // The handle stays with the process it was opened for: once that has
    // exited, it names nothing.
    closesocket(listener);
    child.wait();
    size = static_cast<DWORD>(path.size());
    EXPECT_FALSE(QueryFullProcessImageNameW(process, 0, path.data(), &size));
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_EQ(platform::handles::openCount(), handlesBefore);
    EXPECT_FALSE(CloseHandle(process));
}

TEST(ProcessQueries, ProcessesThatCannotBeOpened) {
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0), nullptr);
    // Beyond any process ID the kernel hands out.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0x7FFFFFF0), nullptr);
    platform::faults::failOn("OpenProcess", 1, 1);
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(getpid())), nullptr);
    platform::faults::clear();
    int notAHandle = 0;
    EXPECT_FALSE(CloseHandle(&notAHandle));
}

TEST(Winsock, SelectWatchesTheSetsWhateverTheFirstArgument) {
    int port = linktest::freePort();
    SOCKET listener = openListener(port);
    int client = linktest::connectTo(port);
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    timeval noWait{0, 0};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(server, &set);
    EXPECT_EQ(select(0, &set, nullptr, nullptr, &noWait), 0);
    ASSERT_EQ(::write(client, "x", 1), 1);
    ASSERT_TRUE(linktest::waitReadable(static_cast<int>(server)));
    FD_ZERO(&set);
    FD_SET(server, &set);
    EXPECT_EQ(select(0, &set, nullptr, nullptr, &noWait), 1);
    EXPECT_TRUE(FD_ISSET(static_cast<int>(server), &set));
    // A socket beyond a set's room is left out rather than written past it.
    FD_ZERO(&set);
    FD_SET(INVALID_SOCKET, &set);
    EXPECT_EQ(select(0, &set, nullptr, nullptr, &noWait), 0);
    ::close(client);
    closesocket(server);
    closesocket(listener);
}

}  // namespace

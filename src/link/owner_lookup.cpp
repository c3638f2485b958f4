#include <cstddef>
#include <cstring>
#include <vector>

#include "link/listener.h"
#include "platform/iphlpapi.h"
#include "platform/kernel.h"

namespace {

constexpr int kAttempts = 5;
constexpr DWORD kAttemptGapMs = 20;
// Room for the rows of connections that open between learning the size
// and reading the table.
constexpr size_t kSlack = 4096;

unsigned short portOf(DWORD field) { return ntohs(static_cast<unsigned short>(field & 0xFFFF)); }

// The owner of the first row for the connection, 0 when there is none or
// the table cannot be read.
DWORD lookOnce(unsigned short peerPort, int listenPort) {
    DWORD size = 0;
    GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    std::vector<unsigned char> buffer(static_cast<size_t>(size) + kSlack, 0);
    size = static_cast<DWORD>(buffer.size());
    if (GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) != NO_ERROR)
        return 0;

    const size_t first = offsetof(MIB_TCPTABLE_OWNER_PID, table);
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof(count));
    // Whatever the count says, no row is read past the buffer.
    const size_t room = (buffer.size() - first) / sizeof(MIB_TCPROW_OWNER_PID);
    const size_t rows = count < room ? count : room;
    for (size_t i = 0; i < rows; ++i) {
        MIB_TCPROW_OWNER_PID row;
        std::memcpy(&row, buffer.data() + first + i * sizeof(row), sizeof(row));
        if (portOf(row.dwLocalPort) == peerPort && portOf(row.dwRemotePort) == listenPort &&
            row.dwLocalAddr == htonl(kLoopback))
            return row.dwOwningPid;
    }
    return 0;
}

}  // namespace

// The connecting process's own socket is listed as the connection from
// 127.0.0.1:peerPort to the listening port. The system may list a new
// connection a moment late, hence the few looks.
DWORD findOwningProcess(unsigned short peerPort, int listenPort) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        DWORD pid = lookOnce(peerPort, listenPort);
        if (pid != 0) return pid;
        Sleep(kAttemptGapMs);
    }
    return 0;
}

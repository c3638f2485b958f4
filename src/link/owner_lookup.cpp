#include <cstddef>
#include <cstring>
#include <vector>

#include "link/listener.h"
#include "platform/iphlpapi.h"
#include "platform/kernel.h"
#include "platform/processthreads.h"

namespace {

constexpr int kAttempts = 5;
constexpr DWORD kAttemptGapMs = 20;
// Room for the rows of connections that open between learning the size
// and reading the table.
constexpr size_t kSlack = 4096;

unsigned short portOf(DWORD field) { return ntohs(static_cast<unsigned short>(field & 0xFFFF)); }

bool isLoopback(const MIB_TCPROW_OWNER_PID& row) { return row.dwLocalAddr == htonl(kLoopback); }
bool isLoopback(const MIB_TCP6ROW_OWNER_PID& row) {
    return std::memcmp(row.ucLocalAddr, kLoopback6, sizeof(kLoopback6)) == 0;
}

// Calls `visit` with each row of the table of `tableClass` for the family
// of `Table` until it returns true; false when the table cannot be read.
template <typename Table, typename Row, typename Visit>
bool walkTable(ULONG family, TCP_TABLE_CLASS tableClass, Visit visit) {
    DWORD size = 0;
    GetExtendedTcpTable(nullptr, &size, FALSE, family, tableClass, 0);
    std::vector<unsigned char> buffer(static_cast<size_t>(size) + kSlack, 0);
    size = static_cast<DWORD>(buffer.size());
    if (GetExtendedTcpTable(buffer.data(), &size, FALSE, family, tableClass, 0) != NO_ERROR) return false;

    const size_t first = offsetof(Table, table);
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof(count));
    // Whatever the count says, no row is read past the buffer.
    const size_t room = (buffer.size() - first) / sizeof(Row);
    const size_t rows = count < room ? count : room;
    for (size_t i = 0; i < rows; ++i) {
        Row row;
        std::memcpy(&row, buffer.data() + first + i * sizeof(row), sizeof(row));
        if (visit(row)) break;
    }
    return true;
}

// The owner of the first row for the connection, 0 when there is none or
// the table cannot be read.
template <typename Table, typename Row>
DWORD lookOnce(ULONG family, unsigned short peerPort, int listenPort) {
    DWORD pid = 0;
    walkTable<Table, Row>(family, TCP_TABLE_OWNER_PID_CONNECTIONS, [&](const Row& row) {
        if (portOf(row.dwLocalPort) != peerPort || portOf(row.dwRemotePort) != listenPort || !isLoopback(row))
            return false;
        pid = row.dwOwningPid;
        return true;
    });
    return pid;
}

// Whether a listener on the loopback address and `port` belongs to
// another process. A table that cannot be read shows nobody.
template <typename Table, typename Row>
bool otherListener(ULONG family, int port) {
    const DWORD self = GetCurrentProcessId();
    bool found = false;
    walkTable<Table, Row>(family, TCP_TABLE_OWNER_PID_LISTENER, [&](const Row& row) {
        // An owner the system does not name (0) is passed over: Linux shows
        // another user's socket so, and such a socket cannot listen on an
        // address and port that ours holds there; Wine names no owners.
        found = portOf(row.dwLocalPort) == port && isLoopback(row) && row.dwOwningPid != 0 && row.dwOwningPid != self;
        return found;
    });
    return found;
}

}  // namespace

// The connecting process's own socket is listed as the connection from
// the loopback address's peerPort to the listening port. The system may
// list a new connection a moment late, hence the few looks.
DWORD findOwningProcess(int family, unsigned short peerPort, int listenPort) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        DWORD pid = family == AF_INET6
                        ? lookOnce<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(AF_INET6, peerPort, listenPort)
                        : lookOnce<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(AF_INET, peerPort, listenPort);
        if (pid != 0) return pid;
        Sleep(kAttemptGapMs);
    }
    return 0;
}

bool otherListenerOn(int port) {
    return otherListener<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(AF_INET, port) ||
           otherListener<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(AF_INET6, port);
}

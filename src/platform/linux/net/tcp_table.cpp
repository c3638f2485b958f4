// GetExtendedTcpTable over the rows of the backend in use.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <tuple>

#include "platform/faults.h"
#include "platform/iphlpapi.h"
#include "platform/net_backend.h"

namespace {

constexpr DWORD kErrorNotSupported = 50;

template <typename Row>
bool wanted(TCP_TABLE_CLASS tableClass, const Row& row) {
    bool listener = row.dwState == MIB_TCP_STATE_LISTEN;
    switch (tableClass) {
        case TCP_TABLE_OWNER_PID_LISTENER: return listener;
        case TCP_TABLE_OWNER_PID_CONNECTIONS: return !listener;
        default: return true;
    }
}

std::uint16_t portOf(DWORD field) { return ntohs(static_cast<uint16_t>(field)); }

// The order of a sorted table: local address, local port, remote address,
// remote port, each compared as a number (an IPv6 address byte by byte,
// which is the same).
bool before(const MIB_TCPROW_OWNER_PID& a, const MIB_TCPROW_OWNER_PID& b) {
    auto key = [](const MIB_TCPROW_OWNER_PID& r) {
        return std::make_tuple(ntohl(r.dwLocalAddr), portOf(r.dwLocalPort), ntohl(r.dwRemoteAddr),
                               portOf(r.dwRemotePort));
    };
    return key(a) < key(b);
}

bool before(const MIB_TCP6ROW_OWNER_PID& a, const MIB_TCP6ROW_OWNER_PID& b) {
    if (int c = std::memcmp(a.ucLocalAddr, b.ucLocalAddr, 16)) return c < 0;
    if (portOf(a.dwLocalPort) != portOf(b.dwLocalPort)) return portOf(a.dwLocalPort) < portOf(b.dwLocalPort);
    if (int c = std::memcmp(a.ucRemoteAddr, b.ucRemoteAddr, 16)) return c < 0;
    return portOf(a.dwRemotePort) < portOf(b.dwRemotePort);
}

bool readRows(std::vector<MIB_TCPROW_OWNER_PID>& rows) { return platform::net::backend().tcpRows(rows); }
bool readRows(std::vector<MIB_TCP6ROW_OWNER_PID>& rows) { return platform::net::backend().tcp6Rows(rows); }

// Both tables have a 32-bit count and then the rows, so one routine lays
// out either.
template <typename Table, typename Row>
DWORD fill(void* tcpTable, DWORD* size, BOOL order, TCP_TABLE_CLASS tableClass) {
    std::vector<Row> rows;
    if (!readRows(rows)) return kErrorNotSupported;
    rows.erase(std::remove_if(rows.begin(), rows.end(), [tableClass](const Row& r) { return !wanted(tableClass, r); }),
               rows.end());
    if (order) std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return before(a, b); });

    const size_t needed = offsetof(Table, table) + rows.size() * sizeof(Row);
    if (tcpTable == nullptr || *size < needed) {
        *size = static_cast<DWORD>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    auto* table = static_cast<Table*>(tcpTable);
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    // The rows run on past the one-row array of the declaration.
    auto* first = static_cast<unsigned char*>(tcpTable) + offsetof(Table, table);
    if (!rows.empty()) std::memcpy(first, rows.data(), rows.size() * sizeof(Row));
    return NO_ERROR;
}

}  // namespace

DWORD GetExtendedTcpTable(void* tcpTable, DWORD* size, BOOL order, ULONG af, TCP_TABLE_CLASS tableClass,
                          ULONG reserved) {
    if (std::int32_t status = platform::faults::hit("GetExtendedTcpTable")) return static_cast<DWORD>(status);
    if (size == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
    if (af != AF_INET && af != AF_INET6) return ERROR_INVALID_PARAMETER;
    // Only the owner-PID tables are provided.
    if (tableClass != TCP_TABLE_OWNER_PID_LISTENER && tableClass != TCP_TABLE_OWNER_PID_CONNECTIONS &&
        tableClass != TCP_TABLE_OWNER_PID_ALL)
        return kErrorNotSupported;
    if (af == AF_INET6) return fill<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(tcpTable, size, order, tableClass);
    return fill<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(tcpTable, size, order, tableClass);
}

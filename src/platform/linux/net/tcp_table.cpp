// GetExtendedTcpTable over the rows of the backend in use.
#include <algorithm>
#include <cstddef>
#include <tuple>

#include "platform/faults.h"
#include "platform/iphlpapi.h"
#include "platform/net_backend.h"

namespace {

constexpr DWORD kErrorNotSupported = 50;

bool wanted(TCP_TABLE_CLASS tableClass, const MIB_TCPROW_OWNER_PID& row) {
    bool listener = row.dwState == MIB_TCP_STATE_LISTEN;
    switch (tableClass) {
    case TCP_TABLE_OWNER_PID_LISTENER: return listener;
    case TCP_TABLE_OWNER_PID_CONNECTIONS: return !listener;
    default: return true;
    }
}

// The order of a sorted table: local address, local port, remote address,
// remote port, each compared as a number.
bool before(const MIB_TCPROW_OWNER_PID& a, const MIB_TCPROW_OWNER_PID& b) {
    auto key = [](const MIB_TCPROW_OWNER_PID& r) {
        return std::make_tuple(ntohl(r.dwLocalAddr), ntohs(static_cast<uint16_t>(r.dwLocalPort)),
                               ntohl(r.dwRemoteAddr), ntohs(static_cast<uint16_t>(r.dwRemotePort)));
    };
    return key(a) < key(b);
}

}  // namespace

DWORD GetExtendedTcpTable(void* tcpTable, DWORD* size, BOOL order, ULONG af, TCP_TABLE_CLASS tableClass,
                          ULONG reserved) {
    if (std::int32_t status = platform::faults::hit("GetExtendedTcpTable")) return static_cast<DWORD>(status);
    if (size == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
    // Only the IPv4 owner-PID tables are provided.
    if (af != AF_INET) return ERROR_INVALID_PARAMETER;
    if (tableClass != TCP_TABLE_OWNER_PID_LISTENER && tableClass != TCP_TABLE_OWNER_PID_CONNECTIONS &&
        tableClass != TCP_TABLE_OWNER_PID_ALL)
        return kErrorNotSupported;

    std::vector<MIB_TCPROW_OWNER_PID> rows;
    if (!platform::net::backend().tcpRows(rows)) return kErrorNotSupported;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [tableClass](const MIB_TCPROW_OWNER_PID& r) { return !wanted(tableClass, r); }),
               rows.end());
    if (order) std::stable_sort(rows.begin(), rows.end(), before);

    const size_t needed = offsetof(MIB_TCPTABLE_OWNER_PID, table) + rows.size() * sizeof(MIB_TCPROW_OWNER_PID);
    if (tcpTable == nullptr || *size < needed) {
        *size = static_cast<DWORD>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    auto* table = static_cast<MIB_TCPTABLE_OWNER_PID*>(tcpTable);
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    // The rows run on past the one-row array of the declaration.
    auto* first = static_cast<unsigned char*>(tcpTable) + offsetof(MIB_TCPTABLE_OWNER_PID, table);
    if (!rows.empty()) std::memcpy(first, rows.data(), rows.size() * sizeof(MIB_TCPROW_OWNER_PID));
    return NO_ERROR;
}

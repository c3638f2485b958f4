// The IP Helper's TCP table with owning process IDs. On Linux it comes from
// /proc/net/tcp and the socket inodes under /proc/*/fd. Rows are in the
// Windows layout: addresses and ports in network byte order, each port in the
// low 16 bits of its field.
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/winsock.h"

#include <iphlpapi.h>
#else

#include "platform/win32.h"
#include "platform/winsock.h"

enum MIB_TCP_STATE : DWORD {
    MIB_TCP_STATE_CLOSED = 1,
    MIB_TCP_STATE_LISTEN = 2,
    MIB_TCP_STATE_SYN_SENT = 3,
    MIB_TCP_STATE_SYN_RCVD = 4,
    MIB_TCP_STATE_ESTAB = 5,
    MIB_TCP_STATE_FIN_WAIT1 = 6,
    MIB_TCP_STATE_FIN_WAIT2 = 7,
    MIB_TCP_STATE_CLOSE_WAIT = 8,
    MIB_TCP_STATE_CLOSING = 9,
    MIB_TCP_STATE_LAST_ACK = 10,
    MIB_TCP_STATE_TIME_WAIT = 11,
    MIB_TCP_STATE_DELETE_TCB = 12,
};

enum TCP_TABLE_CLASS {
    TCP_TABLE_BASIC_LISTENER,
    TCP_TABLE_BASIC_CONNECTIONS,
    TCP_TABLE_BASIC_ALL,
    TCP_TABLE_OWNER_PID_LISTENER,
    TCP_TABLE_OWNER_PID_CONNECTIONS,
    TCP_TABLE_OWNER_PID_ALL,
    TCP_TABLE_OWNER_MODULE_LISTENER,
    TCP_TABLE_OWNER_MODULE_CONNECTIONS,
    TCP_TABLE_OWNER_MODULE_ALL,
};

struct MIB_TCPROW_OWNER_PID {
    DWORD dwState;
    DWORD dwLocalAddr;
    DWORD dwLocalPort;
    DWORD dwRemoteAddr;
    DWORD dwRemotePort;
    DWORD dwOwningPid;
};

struct MIB_TCPTABLE_OWNER_PID {
    DWORD dwNumEntries;
    MIB_TCPROW_OWNER_PID table[1];
};

// An IPv6 row: the addresses as 16 bytes in network order, each with its
// scope, the ports as in the IPv4 row, and the state after them.
struct MIB_TCP6ROW_OWNER_PID {
    UCHAR ucLocalAddr[16];
    DWORD dwLocalScopeId;
    DWORD dwLocalPort;
    UCHAR ucRemoteAddr[16];
    DWORD dwRemoteScopeId;
    DWORD dwRemotePort;
    DWORD dwState;
    DWORD dwOwningPid;
};
static_assert(sizeof(MIB_TCP6ROW_OWNER_PID) == 56, "the IPv6 row has the Windows layout");

struct MIB_TCP6TABLE_OWNER_PID {
    DWORD dwNumEntries;
    MIB_TCP6ROW_OWNER_PID table[1];
};

// Fills `tcpTable` with the IPv4 (`af` AF_INET, a MIB_TCPTABLE_OWNER_PID)
// or IPv6 (AF_INET6, a MIB_TCP6TABLE_OWNER_PID) table of `tableClass` (the
// owner-PID classes: listeners, connections, or both). A buffer of fewer than
// `*size` bytes, or none, gives ERROR_INSUFFICIENT_BUFFER with the bytes
// needed in `*size`; `order` sorts by local then remote address and port.
DWORD GetExtendedTcpTable(void* tcpTable, DWORD* size, BOOL order, ULONG af, TCP_TABLE_CLASS tableClass,
                          ULONG reserved);

#endif  // _WIN32

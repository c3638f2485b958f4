// The Linux TCP tables: /proc/net/tcp and /proc/net/tcp6, with each
// socket's owner found by its inode under /proc/*/fd.
#pragma once

#include <string>
#include <vector>

#include "platform/iphlpapi.h"

namespace platform::proc {

// One line of /proc/net/tcp as a row in the Windows layout (owner still 0)
// and the socket's inode (0 for a socket no process holds, such as one in
// TIME_WAIT); false for the heading or a line that does not parse.
bool parseTcpLine(const char* line, MIB_TCPROW_OWNER_PID& row, unsigned long& inode);
// Every row of /proc/net/tcp with its owning process ID (0 where no process
// holds the socket); false when the table cannot be read.
bool readTcpRows(std::vector<MIB_TCPROW_OWNER_PID>& rows);

// The same for a line of /proc/net/tcp6 and its rows.
bool parseTcp6Line(const char* line, MIB_TCP6ROW_OWNER_PID& row, unsigned long& inode);
bool readTcp6Rows(std::vector<MIB_TCP6ROW_OWNER_PID>& rows);

}  // namespace platform::proc

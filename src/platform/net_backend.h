// Where the TCP table and the process queries get their facts: the running
// system, or a world that a test scripts (the simulated platform). The
// Windows-named calls above this seam are the same for both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/iphlpapi.h"

namespace platform::net {

// A process opened through OpenProcess.
class Process : public handles::KernelObject {
public:
    // The path of the process's executable (UTF-8), in Win32 form or in the
    // system's own; false when it cannot be read, for example because the
    // process has exited, or has no Win32 form.
    virtual bool imagePath(std::string& path, bool win32Form) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Every IPv4 TCP row, listeners included, in the Windows layout and the
    // system's order; false when the table cannot be read.
    virtual bool tcpRows(std::vector<MIB_TCPROW_OWNER_PID>& rows) = 0;
    // The same for IPv6.
    virtual bool tcp6Rows(std::vector<MIB_TCP6ROW_OWNER_PID>& rows) = 0;
    // The process `pid` opened for querying, or null with a Win32 error
    // (ERROR_INVALID_PARAMETER: no such process; ERROR_ACCESS_DENIED: it may
    // not be inspected).
    virtual std::unique_ptr<Process> openProcess(DWORD pid, DWORD& error) = 0;
};

// The running system's facts (/proc on Linux).
Backend& systemBackend();
// The backend in use: the system's unless a test has installed another.
Backend& backend();
// Installs `replacement` (not owned); null restores the system's.
void setBackend(Backend* replacement);

}  // namespace platform::net

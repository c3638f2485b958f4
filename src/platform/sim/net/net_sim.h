// A simulated TCP table and process list. While a NetSim lives,
// GetExtendedTcpTable lists its rows and OpenProcess and
// QueryFullProcessImageNameW see its processes instead of the system's:
//
//     sim::NetSim net;
//     net.connection(peerPort, 7777, 4242).process(4242, "C:\\tools\\adb.exe");
//     net.unopenable(4343);
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/net_backend.h"

namespace sim {

class NetSim : public platform::net::Backend {
public:
    NetSim();
    ~NetSim() override;
    NetSim(const NetSim&) = delete;
    NetSim& operator=(const NetSim&) = delete;

    // A row as the table gives it; addresses as dotted text, ports and
    // addresses given in host order and stored in network order.
    NetSim& row(DWORD state, const char* localAddress, int localPort, const char* remoteAddress, int remotePort,
                DWORD pid);
    // An established loopback connection from `localPort` to `remotePort`.
    NetSim& connection(int localPort, int remotePort, DWORD pid);
    // The row above, listed only from the `read`-th read of the table on
    // (each GetExtendedTcpTable call reads it once).
    NetSim& connectionFromRead(int read, int localPort, int remotePort, DWORD pid);
    // An IPv6 row, addresses as text ("::1"), the rest as `row` takes it.
    NetSim& row6(DWORD state, const char* localAddress, int localPort, const char* remoteAddress, int remotePort,
                 DWORD pid);
    // A process whose executable is `path` (UTF-8, any separators).
    NetSim& process(DWORD pid, const std::string& path);
    // A process that exists but may not be inspected.
    NetSim& unopenable(DWORD pid);

    // Forgets every row and process and the count of reads.
    void reset();

    // How often the table has been read.
    int tableReads() const { return reads_; }

    bool tcpRows(std::vector<MIB_TCPROW_OWNER_PID>& rows) override;
    bool tcp6Rows(std::vector<MIB_TCP6ROW_OWNER_PID>& rows) override;
    std::unique_ptr<platform::net::Process> openProcess(DWORD pid, DWORD& error) override;

private:
    struct Row {
        MIB_TCPROW_OWNER_PID row;
        int fromRead;
    };
    struct Entry {
        std::string path;
        bool openable;
    };
    std::vector<Row> rows_;
    std::vector<MIB_TCP6ROW_OWNER_PID> rows6_;
    std::map<DWORD, Entry> processes_;
    int reads_ = 0;
};

}  // namespace sim

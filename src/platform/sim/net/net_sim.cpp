#include "platform/sim/net/net_sim.h"

namespace sim {

namespace {

class SimProcess : public platform::net::Process {
public:
    explicit SimProcess(std::string path) : path_(std::move(path)) {}
    // Scripted paths are Win32 paths already.
    bool imagePath(std::string& path, bool) override {
        path = path_;
        return true;
    }

private:
    std::string path_;
};

DWORD addressOf(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

DWORD portOf(int port) { return htons(static_cast<uint16_t>(port)); }

}  // namespace

NetSim::NetSim() { platform::net::setBackend(this); }
NetSim::~NetSim() { platform::net::setBackend(nullptr); }

NetSim& NetSim::row(DWORD state, const char* localAddress, int localPort, const char* remoteAddress, int remotePort,
                    DWORD pid) {
    rows_.push_back(
        Row{{state, addressOf(localAddress), portOf(localPort), addressOf(remoteAddress), portOf(remotePort), pid}, 1});
    return *this;
}

NetSim& NetSim::row6(DWORD state, const char* localAddress, int localPort, const char* remoteAddress, int remotePort,
                     DWORD pid) {
    MIB_TCP6ROW_OWNER_PID r{};
    inet_pton(AF_INET6, localAddress, r.ucLocalAddr);
    inet_pton(AF_INET6, remoteAddress, r.ucRemoteAddr);
    r.dwLocalPort = portOf(localPort);
    r.dwRemotePort = portOf(remotePort);
    r.dwState = state;
    r.dwOwningPid = pid;
    rows6_.push_back(r);
    return *this;
}

NetSim& NetSim::connection(int localPort, int remotePort, DWORD pid) {
    return row(MIB_TCP_STATE_ESTAB, "127.0.0.1", localPort, "127.0.0.1", remotePort, pid);
}

NetSim& NetSim::connectionFromRead(int read, int localPort, int remotePort, DWORD pid) {
    connection(localPort, remotePort, pid);
    rows_.back().fromRead = read;
    return *this;
}

NetSim& NetSim::process(DWORD pid, const std::string& path) {
    processes_[pid] = Entry{path, true};
    return *this;
}

NetSim& NetSim::unopenable(DWORD pid) {
    processes_[pid] = Entry{"", false};
    return *this;
}

void NetSim::reset() {
    rows_.clear();
    rows6_.clear();
    processes_.clear();
    reads_ = 0;
}

bool NetSim::tcpRows(std::vector<MIB_TCPROW_OWNER_PID>& rows) {
    ++reads_;
    rows.clear();
    for (const Row& r : rows_) {
        if (reads_ >= r.fromRead) rows.push_back(r.row);
    }
    return true;
}

// The IPv6 table is read with the IPv4 one in a lookup, so it does not
// count as a read of its own.
bool NetSim::tcp6Rows(std::vector<MIB_TCP6ROW_OWNER_PID>& rows) {
    rows = rows6_;
    return true;
}

std::unique_ptr<platform::net::Process> NetSim::openProcess(DWORD pid, DWORD& error) {
    auto it = processes_.find(pid);
    if (it == processes_.end()) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (!it->second.openable) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return std::make_unique<SimProcess>(it->second.path);
}

}  // namespace sim

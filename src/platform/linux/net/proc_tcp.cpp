#include "platform/linux/net/proc_tcp.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace platform::proc {

namespace {

// Linux's TCP states (include/net/tcp_states.h) in the IP Helper's terms.
DWORD windowsState(unsigned linuxState) {
    switch (linuxState) {
    case 1: return MIB_TCP_STATE_ESTAB;
    case 2: return MIB_TCP_STATE_SYN_SENT;
    case 3: return MIB_TCP_STATE_SYN_RCVD;
    case 4: return MIB_TCP_STATE_FIN_WAIT1;
    case 5: return MIB_TCP_STATE_FIN_WAIT2;
    case 6: return MIB_TCP_STATE_TIME_WAIT;
    case 7: return MIB_TCP_STATE_CLOSED;
    case 8: return MIB_TCP_STATE_CLOSE_WAIT;
    case 9: return MIB_TCP_STATE_LAST_ACK;
    case 10: return MIB_TCP_STATE_LISTEN;
    case 11: return MIB_TCP_STATE_CLOSING;
    case 12: return MIB_TCP_STATE_SYN_RCVD;  // a connection request not yet accepted
    default: return MIB_TCP_STATE_CLOSED;
    }
}

bool readWhole(const char* path, std::string& text) {
    int f = ::open(path, O_RDONLY | O_CLOEXEC);
    if (f < 0) return false;
    text.clear();
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(f, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(f);
            return false;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(f);
    return true;
}

bool isNumber(const char* name) {
    if (*name == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

// Fills in the owner of every inode in `owners` that some process holds.
// Processes are visited in ascending ID order, so a socket that several
// processes share goes to the lowest ID, normally the one that made it.
void findOwners(std::map<unsigned long, DWORD>& owners) {
    size_t left = owners.size();
    if (left == 0) return;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return;
    std::map<DWORD, bool> ids;  // sorted
    while (dirent* entry = ::readdir(processes)) {
        if (isNumber(entry->d_name)) ids.emplace(static_cast<DWORD>(std::strtoul(entry->d_name, nullptr, 10)), true);
    }
    ::closedir(processes);

    char path[64];
    char target[64];
    for (const auto& [pid, unused] : ids) {
        std::snprintf(path, sizeof(path), "/proc/%u/fd", pid);
        DIR* fds = ::opendir(path);
        if (fds == nullptr) continue;  // gone, or not ours to look at
        int dir = ::dirfd(fds);
        while (dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.') continue;
            ssize_t n = ::readlinkat(dir, entry->d_name, target, sizeof(target) - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            unsigned long inode = 0;
            if (std::sscanf(target, "socket:[%lu]", &inode) != 1) continue;
            auto it = owners.find(inode);
            if (it == owners.end() || it->second != 0) continue;
            it->second = pid;
            if (--left == 0) break;
        }
        ::closedir(fds);
        if (left == 0) return;
    }
}

}  // namespace

// A line reads, for example:
//    3: 0100007F:1E61 0100007F:D2A4 01 00000000:00000000 00:00000000 00000000     0        0 123456 1 ...
// The addresses are the kernel's network-order words printed as numbers,
// so the number read back is the word in network order again; the ports are
// printed in host order.
bool parseTcpLine(const char* line, MIB_TCPROW_OWNER_PID& row, unsigned long& inode) {
    unsigned localAddr = 0, localPort = 0, remoteAddr = 0, remotePort = 0, state = 0;
    unsigned long node = 0;
    int fields = std::sscanf(line, " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %*u %*d %lu", &localAddr,
                             &localPort, &remoteAddr, &remotePort, &state, &node);
    if (fields != 6) return false;
    row = MIB_TCPROW_OWNER_PID{};
    row.dwState = windowsState(state);
    row.dwLocalAddr = localAddr;
    row.dwLocalPort = htons(static_cast<uint16_t>(localPort));
    row.dwRemoteAddr = remoteAddr;
    row.dwRemotePort = htons(static_cast<uint16_t>(remotePort));
    row.dwOwningPid = 0;
    inode = node;
    return true;
}

bool readTcpRows(std::vector<MIB_TCPROW_OWNER_PID>& rows) {
    std::string text;
    if (!readWhole("/proc/net/tcp", text)) return false;
    rows.clear();
    std::vector<unsigned long> inodes;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        MIB_TCPROW_OWNER_PID row;
        unsigned long inode = 0;
        if (!parseTcpLine(line.c_str(), row, inode)) continue;
        rows.push_back(row);
        inodes.push_back(inode);
    }
    std::map<unsigned long, DWORD> owners;
    for (unsigned long inode : inodes) {
        if (inode != 0) owners.emplace(inode, 0);
    }
    findOwners(owners);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (inodes[i] != 0) rows[i].dwOwningPid = owners[inodes[i]];
    }
    return true;
}

}  // namespace platform::proc

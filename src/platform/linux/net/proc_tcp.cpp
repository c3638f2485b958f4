#include "platform/linux/net/proc_tcp.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    int fields = std::sscanf(line, " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %*u %*d %lu", &localAddr, &localPort,
                             &remoteAddr, &remotePort, &state, &node);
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

// An IPv6 line reads, for example:
//    0: 00000000000000000000000001000000:1E61 00000000000000000000000000000000:0000 0A ...
// Each address is four of the kernel's network-order words printed as
// numbers, as in the IPv4 table: the bytes of each word read back are the
// address's bytes in order.
bool parseTcp6Line(const char* line, MIB_TCP6ROW_OWNER_PID& row, unsigned long& inode) {
    char localAddr[33] = {}, remoteAddr[33] = {};
    unsigned localPort = 0, remotePort = 0, state = 0;
    unsigned long node = 0;
    int fields = std::sscanf(line, " %*u: %32[0-9A-Fa-f]:%4X %32[0-9A-Fa-f]:%4X %2X %*X:%*X %*X:%*X %*X %*u %*d %lu",
                             localAddr, &localPort, remoteAddr, &remotePort, &state, &node);
    if (fields != 6 || std::strlen(localAddr) != 32 || std::strlen(remoteAddr) != 32) return false;
    row = MIB_TCP6ROW_OWNER_PID{};
    auto address = [](const char* text, UCHAR* bytes) {
        for (int word = 0; word < 4; ++word) {
            char digits[9] = {};
            std::memcpy(digits, text + word * 8, 8);
            const auto value = static_cast<std::uint32_t>(std::strtoul(digits, nullptr, 16));
            std::memcpy(bytes + word * 4, &value, 4);
        }
    };
    address(localAddr, row.ucLocalAddr);
    address(remoteAddr, row.ucRemoteAddr);
    row.dwState = windowsState(state);
    row.dwLocalPort = htons(static_cast<uint16_t>(localPort));
    row.dwRemotePort = htons(static_cast<uint16_t>(remotePort));
    inode = node;
    return true;
}

namespace {

// Every line of `path` that `parse` takes, with its owner filled in.
template <typename Row, typename Parse>
bool readRows(const char* path, Parse parse, std::vector<Row>& rows) {
    std::string text;
    if (!readWhole(path, text)) return false;
    rows.clear();
    std::vector<unsigned long> inodes;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        Row row;
        unsigned long inode = 0;
        if (!parse(line.c_str(), row, inode)) continue;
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

}  // namespace

bool readTcpRows(std::vector<MIB_TCPROW_OWNER_PID>& rows) { return readRows("/proc/net/tcp", parseTcpLine, rows); }

// A system without IPv6 has no such file: an empty table, as Windows gives.
bool readTcp6Rows(std::vector<MIB_TCP6ROW_OWNER_PID>& rows) {
    rows.clear();
    if (::access("/proc/net/tcp6", F_OK) != 0) return true;
    return readRows("/proc/net/tcp6", parseTcp6Line, rows);
}

}  // namespace platform::proc

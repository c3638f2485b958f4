#include <cstring>
#include <cwchar>
#include <vector>

#include "app/log.h"
#include "app/sender.h"
#include "app/stop_request.h"
#include "link/listener.h"
#include "link/tablet_socket.h"
#include "platform/kernel.h"
#include "platform/processthreads.h"

namespace {

void dropPeer(SOCKET& peerSocket) {
    closesocket(peerSocket);
    peerSocket = INVALID_SOCKET;
}

// The peer's family and port when it is the loopback address of that
// family; false for anything else.
bool loopbackPeer(SOCKET s, int& family, unsigned short& port) {
    sockaddr_storage peer{};
    int length = sizeof(peer);
    if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    if (peer.ss_family == AF_INET && length >= static_cast<int>(sizeof(sockaddr_in))) {
        sockaddr_in v4;
        std::memcpy(&v4, &peer, sizeof(v4));
        family = AF_INET;
        port = ntohs(v4.sin_port);
        return v4.sin_addr.s_addr == htonl(kLoopback);
    }
    if (peer.ss_family == AF_INET6 && length >= static_cast<int>(sizeof(sockaddr_in6))) {
        sockaddr_in6 v6;
        std::memcpy(&v6, &peer, sizeof(v6));
        family = AF_INET6;
        port = ntohs(v6.sin6_port);
        return std::memcmp(&v6.sin6_addr, kLoopback6, sizeof(kLoopback6)) == 0;
    }
    return false;
}

// Waits for a connection on either listener; the one that has it, or
// INVALID_SOCKET when the wait fails (a stop request shuts both down, which
// ends it).
SOCKET waitForConnection(const TabletPort& tabletPort) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(tabletPort.v4, &readSet);
    if (tabletPort.v6 != INVALID_SOCKET) FD_SET(tabletPort.v6, &readSet);
    if (select(0, &readSet, nullptr, nullptr, nullptr) <= 0) return INVALID_SOCKET;
    if (FD_ISSET(tabletPort.v4, &readSet)) return tabletPort.v4;
    return tabletPort.v6;
}

// The longest path Windows has, in characters with the ending zero.
constexpr DWORD kLongestPath = 32768;

// The process's image path. An adb.exe installed under a long path (a
// user's folder several levels deep, where long paths are enabled) is as
// much the forwarder as one under a short path: a buffer that is too small
// is made larger, to the size the call reports when it reports one, until
// the longest path Windows has.
bool imagePath(HANDLE process, std::vector<wchar_t>& path) {
    path.assign(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) return true;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= kLongestPath) return false;
        const DWORD asked = size > path.size() ? size + 1 : static_cast<DWORD>(path.size()) * 2;
        path.assign(asked < kLongestPath ? asked : kLongestPath, L'\0');
    }
}

}  // namespace

// The stop request lets go of the port first, so that it never reaches a
// socket that takes a closed one's number.
void closePort(TabletPort& tabletPort) {
    interruptOnStop(INVALID_SOCKET);
    closeTabletPort(tabletPort);
}

bool isForwarderName(const wchar_t* baseName) {
    // adb forwards the tablet's port; PowerShell stands in for it when the
    // forwarding is scripted.
    static const wchar_t* const kForwarders[] = {
        L"adb.exe",
        L"powershell.exe",
#ifndef _WIN32
        // Executables carry no extension here.
        L"adb",
        L"pwsh",
#endif
    };
    for (const wchar_t* name : kForwarders) {
        if (_wcsicmp(baseName, name) == 0) return true;
    }
    return false;
}

bool acceptTablet(Sender& sender, TabletPort& tabletPort) {
    // A stop request shuts the listeners down: the wait fails. One that
    // came before is seen here.
    interruptOnStop(tabletPort.v4, tabletPort.v6);
    for (;;) {
        const SOCKET ready = stopRequested() ? INVALID_SOCKET : waitForConnection(tabletPort);
        switch (ready == INVALID_SOCKET || stopRequested() ? Arrival::AcceptFailed : admitNext(sender, ready)) {
            case Arrival::Admitted: return true;
            case Arrival::Refused: break;
            case Arrival::AcceptFailed: closePort(tabletPort); return false;
        }
    }
}

Arrival acceptForwarded(SOCKET listenSocket, int port, SOCKET& peerSocket) {
    peerSocket = accept(listenSocket, nullptr, nullptr);
    if (peerSocket == INVALID_SOCKET) return Arrival::AcceptFailed;

    // Only the loopback addresses are listened on, so anything else is no
    // connection worth a line.
    int family = 0;
    unsigned short peerPort = 0;
    if (!loopbackPeer(peerSocket, family, peerPort)) {
        dropPeer(peerSocket);
        return Arrival::Refused;
    }

    DWORD pid = findOwningProcess(family, peerPort, port);
    if (pid == 0) {
        logf("refused a connection: could not tell which program it came from");
        dropPeer(peerSocket);
        return Arrival::Refused;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        logf("refused a connection from process %lu (cannot inspect it)", static_cast<unsigned long>(pid));
        dropPeer(peerSocket);
        return Arrival::Refused;
    }
    std::vector<wchar_t> path;
    if (!imagePath(process, path)) {
        CloseHandle(process);
        dropPeer(peerSocket);
        return Arrival::Refused;
    }
    // Only the backslash separates: the path is in Win32 form.
    const wchar_t* slash = wcsrchr(path.data(), L'\\');
    const wchar_t* baseName = slash != nullptr ? slash + 1 : path.data();
    if (!isForwarderName(baseName)) {
        logf("refused a connection from %s", logName(baseName).c_str());
        CloseHandle(process);
        dropPeer(peerSocket);
        return Arrival::Refused;
    }
    CloseHandle(process);
    return Arrival::Admitted;
}

void prepareTabletSocket(SOCKET s) {
    int noDelay = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    limitSendQueue(s);
}

Arrival admitNext(Sender& sender, SOCKET listenSocket) {
    const Arrival arrival = acceptForwarded(listenSocket, sender.options.port, sender.peerSocket);
    if (arrival != Arrival::Admitted) return arrival;
    // One tablet per process: the port stays held, and the stream turns
    // away whoever else connects.
    prepareTabletSocket(sender.peerSocket);
    logf("tablet connected");
    return Arrival::Admitted;
}

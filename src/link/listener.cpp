#include "link/listener.h"

#include <cstring>

namespace {

// The launcher starts the next process as soon as this one ends, and the
// connection this one closed first (a silent tablet given up, exit 4) still
// holds the port in TIME_WAIT: SO_REUSEADDR lets the next listener bind
// beside it. An exclusive claim (SO_EXCLUSIVEADDRUSE) would be refused for
// as long as that connection lives. On Windows SO_REUSEADDR also lets a
// later socket of another program bind the same address, which the check
// of the TCP table after binding catches.
void allowRebinding(SOCKET s) {
    int reuse = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
}

bool validPort(int port) { return port >= 1 && port <= 65535; }

}  // namespace

SOCKET openListener(int port) {
    if (!validPort(port)) return INVALID_SOCKET;
    // A failed creation is not tested here: the bind on INVALID_SOCKET
    // fails and reports it.
    SOCKET listenSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    allowRebinding(listenSocket);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (bind(listenSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listenSocket, 1) != 0) {
        if (listenSocket != INVALID_SOCKET) closesocket(listenSocket);
        return INVALID_SOCKET;
    }
    return listenSocket;
}

SOCKET openListener6(int port, bool& noLoopback, bool& taken) {
    noLoopback = false;
    taken = false;
    if (!validPort(port)) return INVALID_SOCKET;
    SOCKET listenSocket = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (listenSocket == INVALID_SOCKET) {
        noLoopback = WSAGetLastError() == WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    // Only [::1]: IPv4 stays with the IPv4 listener.
    int v6Only = 1;
    setsockopt(listenSocket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6Only), sizeof(v6Only));
    allowRebinding(listenSocket);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<unsigned short>(port));
    std::memcpy(&address.sin6_addr, kLoopback6, sizeof(kLoopback6));
    if (bind(listenSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // IPv6 switched off on the loopback interface leaves ::1 unassigned.
        const int error = WSAGetLastError();
        noLoopback = error == WSAEADDRNOTAVAIL || error == WSAEAFNOSUPPORT;
        // Windows refuses another user's socket on a taken port with an
        // access error.
        taken = error == WSAEADDRINUSE || error == WSAEACCES;
        closesocket(listenSocket);
        return INVALID_SOCKET;
    }
    if (listen(listenSocket, 1) != 0) {
        closesocket(listenSocket);
        return INVALID_SOCKET;
    }
    return listenSocket;
}

PortOpening openTabletPort(int port, TabletPort& tabletPort) {
    tabletPort = TabletPort{};
    tabletPort.v4 = openListener(port);
    if (tabletPort.v4 == INVALID_SOCKET) return PortOpening::Failed;
    bool noLoopback = false;
    bool taken = false;
    tabletPort.v6 = openListener6(port, noLoopback, taken);
    if (tabletPort.v6 == INVALID_SOCKET && !noLoopback) {
        closeTabletPort(tabletPort);
        return taken ? PortOpening::TakenByAnother : PortOpening::Failed;
    }
    if (otherListenerOn(port)) {
        closeTabletPort(tabletPort);
        return PortOpening::TakenByAnother;
    }
    return PortOpening::Listening;
}

void closeTabletPort(TabletPort& tabletPort) {
    if (tabletPort.v4 != INVALID_SOCKET) closesocket(tabletPort.v4);
    if (tabletPort.v6 != INVALID_SOCKET) closesocket(tabletPort.v6);
    tabletPort = TabletPort{};
}

#include "link/listener.h"

SOCKET openListener(int port) {
    if (port < 1 || port > 65535) return INVALID_SOCKET;
    // A failed creation is not tested here: the bind on INVALID_SOCKET
    // fails and reports it.
    SOCKET listenSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The launcher starts the next process as soon as this one ends, and
    // the connection this one closed first (a silent tablet given up, exit
    // 4) still holds the port in TIME_WAIT: SO_REUSEADDR lets the next
    // listener bind beside it. An exclusive claim would be refused for as
    // long as that connection lives. On Windows another user's process
    // cannot bind a port taken this way, and one of the same user can read
    // the screen anyway.
    int reuse = 1;
    setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));

    // IPv4 only: the forwarder connects to 127.0.0.1 first and tries [::1]
    // only when that is refused (so does Debian's adb 29).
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

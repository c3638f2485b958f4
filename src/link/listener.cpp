#include "link/listener.h"

#include "app/log.h"
#include "app/sender.h"
#include "app/stop_request.h"

SOCKET openListener(int port) {
    if (port < 1 || port > 65535) return INVALID_SOCKET;
    // A failed creation is not tested here: the bind on INVALID_SOCKET
    // fails and reports it.
    SOCKET listenSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Rebinding the port at once after the previous process closed it. On
    // Windows SO_REUSEADDR would also let another process bind the same port
    // and take the tablet's connection, so there the port is claimed
    // exclusively instead; on Linux SO_REUSEADDR means only the rebinding.
    int reuse = 1;
#ifdef _WIN32
    setsockopt(listenSocket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
#else
    setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
#endif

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

int Sender::run() {
    SOCKET listenSocket = openListener(options.port);
    if (listenSocket == INVALID_SOCKET) {
        logf("cannot listen on port %d", options.port);
        return 2;
    }
    // Nothing is accepted before the encoder is chosen; a connection that
    // the forwarder opens meanwhile waits in the backlog.
    if (!initCapture() || !initConvert()) {
        closesocket(listenSocket);
        return 2;
    }
    if (!pickEncoder()) {
        closesocket(listenSocket);
        return 3;
    }
    logf("ready: waiting for the tablet on 127.0.0.1:%d", options.port);
    if (!acceptTablet(*this, listenSocket)) {
        if (!stopRequested()) return 2;
        logf("stopped before a tablet came");
        return 0;
    }
    return stream();
}

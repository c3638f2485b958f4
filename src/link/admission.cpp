#include <cwchar>

#include "app/log.h"
#include "app/sender.h"
#include "app/stop_request.h"
#include "link/listener.h"
#include "link/tablet_socket.h"
#include "platform/kernel.h"
#include "platform/processthreads.h"

namespace {

void dropPeer(Sender& sender) {
    closesocket(sender.peerSocket);
    sender.peerSocket = INVALID_SOCKET;
}

// The stop request lets go of the listener first, so that it never reaches
// a socket that takes the closed one's number.
void closeListener(SOCKET& listenSocket) {
    interruptOnStop(INVALID_SOCKET);
    closesocket(listenSocket);
    listenSocket = INVALID_SOCKET;
}

}  // namespace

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

bool acceptTablet(Sender& sender, SOCKET& listenSocket) {
    // A stop request shuts the listener down: the accept that waits fails.
    // One that came before is seen here.
    interruptOnStop(listenSocket);
    for (;;) {
        switch (stopRequested() ? Arrival::AcceptFailed : admitNext(sender, listenSocket)) {
        case Arrival::Admitted:
            return true;
        case Arrival::Refused:
            break;
        case Arrival::AcceptFailed:
            closeListener(listenSocket);
            return false;
        }
    }
}

Arrival admitNext(Sender& sender, SOCKET& listenSocket) {
    sender.peerSocket = accept(listenSocket, nullptr, nullptr);
    if (sender.peerSocket == INVALID_SOCKET) return Arrival::AcceptFailed;

    // Only the loopback interface is listened on, so anything else is no
    // connection worth a line.
    sockaddr_in peer{};
    int length = sizeof(peer);
    if (getpeername(sender.peerSocket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_addr.s_addr != htonl(kLoopback)) {
        dropPeer(sender);
        return Arrival::Refused;
    }
    const unsigned short peerPort = ntohs(peer.sin_port);

    DWORD pid = findOwningProcess(peerPort, sender.options.port);
    if (pid == 0) {
        logf("refused a connection: could not tell which program it came from");
        dropPeer(sender);
        return Arrival::Refused;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        logf("refused a connection from process %lu (cannot inspect it)", static_cast<unsigned long>(pid));
        dropPeer(sender);
        return Arrival::Refused;
    }
    // A path longer than the buffer fails the query; such a program cannot
    // be named, so it is not admitted either.
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, path, &size)) {
        CloseHandle(process);
        dropPeer(sender);
        return Arrival::Refused;
    }
    // Only the backslash separates: the path is in Win32 form.
    const wchar_t* slash = wcsrchr(path, L'\\');
    const wchar_t* baseName = slash != nullptr ? slash + 1 : path;
    if (!isForwarderName(baseName)) {
        logf("refused a connection from %s", logName(baseName).c_str());
        CloseHandle(process);
        dropPeer(sender);
        return Arrival::Refused;
    }

    CloseHandle(process);
    // One tablet per process: with the listener closed, the system itself
    // refuses whoever else tries to connect.
    closeListener(listenSocket);
    int noDelay = 1;
    setsockopt(sender.peerSocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    limitSendQueue(sender.peerSocket);
    logf("tablet connected");
    return Arrival::Admitted;
}

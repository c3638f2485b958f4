#include "app/sender.h"
#include "link/tablet_protocol.h"

// The tablet sends nothing the program reads: a byte that arrives is
// consumed and thrown away, so only a closed or failed connection counts.
bool Sender::peerGone() {
    if (tabletProtocol != nullptr) return tabletProtocol->peerGone(*this);
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(peerSocket, &readSet);
    timeval noWait{0, 0};
    if (select(0, &readSet, nullptr, nullptr, &noWait) <= 0) return false;
    char byte;
    return recv(peerSocket, &byte, 1, 0) <= 0;
}

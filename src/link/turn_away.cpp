#include "app/log.h"
#include "app/sender.h"
#include "link/listener.h"

namespace {

// The listener's waiting connections, each accepted and closed; a listener
// with none is left at once.
void turnAwayWaiting(SOCKET listener) {
    if (listener == INVALID_SOCKET) return;
    for (;;) {
        fd_set readSet;
        FD_ZERO(&readSet);
        FD_SET(listener, &readSet);
        timeval noWait{0, 0};
        if (select(0, &readSet, nullptr, nullptr, &noWait) <= 0) return;
        SOCKET other = accept(listener, nullptr, nullptr);
        if (other == INVALID_SOCKET) return;
        closesocket(other);
        logf("refused a second connection while a tablet is served");
    }
}

}  // namespace

void turnAwayOthers(Sender& sender) {
    turnAwayWaiting(sender.tabletPort.v4);
    turnAwayWaiting(sender.tabletPort.v6);
}

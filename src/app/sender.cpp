#include "app/sender.h"

#include "app/log.h"
#include "app/stop_request.h"
#include "link/listener.h"

Sender::Sender() = default;

// The Media Foundation encoder is shut down first, in its documented order.
// The other members go in the reverse order of their declaration, which the
// compiler guarantees: the video objects, NVENC (which has registered the
// ring textures) before the ring and the device, and the device last.
// The port is held until here, so that no other program gets the
// forwarder's next connection while this process still runs.
Sender::~Sender() {
    releaseEncoder();
    closeTabletPort(tabletPort);
}

int Sender::run() {
    switch (openTabletPort(options.port, tabletPort)) {
        case PortOpening::Listening: break;
        case PortOpening::Failed: logf("cannot listen on port %d", options.port); return 2;
        case PortOpening::TakenByAnother: logf("another program listens on port %d", options.port); return 2;
    }
    // Nothing is accepted before the encoder is chosen; a connection that
    // the forwarder opens meanwhile waits in the backlog.
    if (!initCapture() || !initConvert()) {
        // A device removed at start-up is a driver update or a GPU reset:
        // the next process starts on the new device, as after one removed
        // while streaming.
        if (deviceLost) return 0;
        // A stop asked for while duplication was refused (a locked PC)
        // ends the process as one asked for while it waits for the tablet.
        if (!stopRequested()) return 2;
        logf("stopped before a tablet came");
        return 0;
    }
    if (!pickEncoder()) return 3;
    logf("ready: waiting for the tablet on 127.0.0.1:%d", options.port);
    const bool admitted = options.web ? acceptWebTablet(*this, tabletPort) : acceptTablet(*this, tabletPort);
    if (!admitted) {
        if (!stopRequested()) return 2;
        logf("stopped before a tablet came");
        return 0;
    }
    return stream();
}

#include "app/log.h"
#include "app/sender.h"

int Sender::run() {
    if (!initCapture() || !initConvert()) return 2;
    if (!pickEncoder()) return 3;
    logf("cannot listen on port %d", options.port);
    return 2;
}

bool Sender::peerGone() { return true; }

bool Sender::sendPicture(const unsigned char*, unsigned long) { return false; }

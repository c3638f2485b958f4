#include "app/log.h"
#include "app/sender.h"

bool Sender::initCapture() {
    logf("monitor %ls not found", options.device.c_str());
    return false;
}

void Sender::drawCursor() {}

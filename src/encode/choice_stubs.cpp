#include "app/log.h"
#include "app/sender.h"

bool Sender::pickEncoder() {
    logf("no H.264 encoder found (0x%08lx)", 0UL);
    return false;
}

bool Sender::configureEncoder(IMFActivate*) { return false; }

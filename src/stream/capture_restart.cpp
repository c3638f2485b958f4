#include "stream/capture_restart.h"

#include "app/log.h"
#include "app/sender.h"
#include "link/listener.h"
#include "platform/kernel.h"

CaptureRestart restartCapture(Sender& s, bool& changed) {
    changed = false;
    logf("capture lost (display change, lock screen or secure desktop); waiting to restart capture");
    s.duplication.reset();
    while (FAILED(s.dxgiOutput->DuplicateOutput(s.d3dDevice.get(), s.duplication.put()))) {
        if (s.peerGone()) return CaptureRestart::peerGone;
        turnAwayOthers(s);
        Sleep(250);
    }
    logf("capture restored");
    if (!s.resizeCapture(changed)) return CaptureRestart::resizeFailed;
    return CaptureRestart::restored;
}

// Restarting a lost desktop capture (a display change, the lock screen, the
// secure desktop, a monitor unplugged): duplication is tried again every
// 250 ms for as long as the tablet stays connected and no stop is asked
// for, and a monitor that is listed no more is looked up again by its name.
#pragma once

class Sender;

enum class CaptureRestart {
    restored,      // capturing again; `changed` tells whether the size is new
    peerGone,      // the tablet left while we waited
    stopped,       // a stop was asked for while we waited
    deviceLost,    // the graphics device went away; its line is logged
    resizeFailed,  // capturing again, but capture or conversion cannot follow the new size
};

CaptureRestart restartCapture(Sender& sender, bool& changed);

// Restarting a lost desktop capture (a display change, the lock screen or
// the secure desktop): duplication is tried again every 250 ms for as long
// as the tablet stays connected.
#pragma once

class Sender;

enum class CaptureRestart {
    restored,      // capturing again; `changed` tells whether the size is new
    peerGone,      // the tablet left while we waited
    resizeFailed,  // capturing again, but capture or conversion cannot follow the new size
};

CaptureRestart restartCapture(Sender& sender, bool& changed);

// The choice of the capture source. Only the X server stands here now; a
// source for another window system goes before it, picked when its own
// display is reachable.
#include "platform/linux/d3d/capture_source.h"
#include "platform/linux/x11/x_capture_source.h"

namespace platform::dxgi {

CaptureSource& captureSource() {
    static x::XCaptureSource source;
    return source;
}

}  // namespace platform::dxgi

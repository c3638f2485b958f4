// The tablet's pointer, given to whichever desktop the capture source is.
#include "platform/pointer_injection.h"

#include "platform/linux/d3d/capture_source.h"

namespace platform::dxgi {

std::unique_ptr<PointerInjector> CaptureSource::pointerInjector(std::string& reason) {
    reason = "this desktop takes no pointer input from the program";
    return nullptr;
}

}  // namespace platform::dxgi

std::unique_ptr<PointerInjector> openPointerInjector(std::string& reason) {
    return platform::dxgi::captureSource().pointerInjector(reason);
}

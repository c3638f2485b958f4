// The tablet as a pointer for the captured monitor: each message from the
// page through the connection's gate (drops said once per kind), the
// gestures, and the picture-to-monitor mapping, into the desktop's
// injector. One per connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/gestures.h"
#include "input/picture_to_desktop.h"
#include "input/pointer_gate.h"
#include "platform/pointer_injection.h"

namespace input {

class TabletPointer {
public:
    explicit TabletPointer(PointerInjector& injector) : injector_(injector) {}
    // Where the picture now comes from; a new size or rotation changes it.
    void setGeometry(const CaptureGeometry& geometry) { geometry_ = geometry; }
    // One message from the page, arrived at `nowMs`.
    void take(const unsigned char* data, std::size_t size, std::int64_t nowMs);
    // Time passing: a long press becomes a right click at deadlineMs().
    void tick(std::int64_t nowMs);
    std::int64_t deadlineMs() const { return gestures_.deadlineMs(); }
    // The connection ended: nothing stays held on the desktop.
    void end();

private:
    void send();

    PointerInjector& injector_;
    CaptureGeometry geometry_;
    PointerGate gate_;
    GestureRecogniser gestures_;
    std::vector<PointerOutput> out_;
    bool penSaid_ = false;
};

}  // namespace input

// The layer's side of platform/stop_check.h.
#pragma once

namespace platform {

// Whether the process was asked to stop; false until the system says how
// to find out.
bool stopAsked();

}  // namespace platform

// The clocks of the capture sources. They wait by CLOCK_MONOTONIC, not by
// the performance counter: a test's clock moves that one, and the waits on a
// real server's socket must stay real. Their frames are stamped in
// performance-counter ticks, as DXGI's are.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace platform::dxgi {

std::int64_t monotonicUs();
std::int64_t monotonicMs();

// `ticks` as a frame's time stamp: a zero stamp means "nothing changed" to
// the caller, so a real one is never 0.
LONGLONG frameTime(LONGLONG ticks);
// The performance counter now, as a frame's time stamp.
LONGLONG frameTimeNow();

}  // namespace platform::dxgi

// The clocks of the capture sources. They wait by CLOCK_MONOTONIC, not by
// the performance counter: a test's clock moves that one, and the waits on a
// real server's socket must stay real. Their frames are stamped in
// performance-counter ticks, as DXGI's are.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32.h"

namespace platform::dxgi {

std::int64_t monotonicUs();
std::int64_t monotonicMs();

// Waits for a new capture's first frame: until `arrived` holds, each wait
// `waitFor(ms)` for the source's events lasting at most the `ms` left of
// `limitMs`. False when the time is up or a wait says the source failed.
bool awaitFirstFrame(int limitMs, const std::function<bool()>& arrived, const std::function<bool(int ms)>& waitFor);

// `ticks` as a frame's time stamp: a zero stamp means "nothing changed" to
// the caller, so a real one is never 0.
LONGLONG frameTime(LONGLONG ticks);
// The performance counter now, as a frame's time stamp.
LONGLONG frameTimeNow();

}  // namespace platform::dxgi

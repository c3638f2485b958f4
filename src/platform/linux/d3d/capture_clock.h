// The clock the capture sources wait by: CLOCK_MONOTONIC. Not the
// performance counter: a test's clock moves that one, and the waits on a
// real server's socket must stay real.
#pragma once

#include <cstdint>

namespace platform::dxgi {

std::int64_t monotonicUs();
std::int64_t monotonicMs();

}  // namespace platform::dxgi

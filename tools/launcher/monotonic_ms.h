// The launcher's clock for deadlines and restarts: CLOCK_MONOTONIC in
// milliseconds, which a change of the wall clock does not move.
#pragma once

#include <time.h>

inline long long nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

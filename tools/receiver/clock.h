// The receiver's clock: CLOCK_MONOTONIC, the clock the sender stamps its
// pictures with on the same machine, in microseconds.
#pragma once

#include <time.h>

#include <cstdint>

namespace receiver {

inline std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace receiver

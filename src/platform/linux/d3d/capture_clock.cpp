#include "platform/linux/d3d/capture_clock.h"

#include <time.h>

#include "platform/kernel.h"

namespace platform::dxgi {

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

std::int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

bool awaitFirstFrame(int limitMs, const std::function<bool()>& arrived, const std::function<bool(int ms)>& waitFor) {
    const std::int64_t deadline = monotonicMs() + limitMs;
    while (!arrived()) {
        const std::int64_t left = deadline - monotonicMs();
        if (left <= 0 || !waitFor(static_cast<int>(left))) return false;
    }
    return true;
}

LONGLONG frameTime(LONGLONG ticks) { return ticks != 0 ? ticks : 1; }

LONGLONG frameTimeNow() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return frameTime(now.QuadPart);
}

}  // namespace platform::dxgi

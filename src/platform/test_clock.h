// A clock that tests move. While it is installed, QueryPerformanceCounter
// reads it instead of CLOCK_MONOTONIC and Sleep advances it instead of
// sleeping, so pacing and the time windows run without waiting.
#pragma once

#include <cstdint>

namespace platform::testclock {

void install(std::int64_t startTicks = 1'000'000'000);
void uninstall();
bool installed();
std::int64_t ticks();
void setTicks(std::int64_t ticks);
void advanceTicks(std::int64_t ticks);
void advanceUs(std::int64_t microseconds);
void advanceMs(std::int64_t milliseconds);

}  // namespace platform::testclock

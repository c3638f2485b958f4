#include "app/log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/kernel.h"

void logf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::int64_t counterTicks() {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

std::int64_t counterFrequency() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return frequency;
}

std::int64_t nowUs() { return ticksToUnits(counterTicks(), counterFrequency(), 1'000'000); }

std::int64_t nowMs() { return ticksToUnits(counterTicks(), counterFrequency(), 1000); }

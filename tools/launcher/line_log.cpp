#include "line_log.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>

void sayf(const char* fmt, ...) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char line[4096];
    int used = static_cast<int>(strftime(line, sizeof(line), "%H:%M:%S", &local));
    used += std::snprintf(line + used, sizeof(line) - static_cast<size_t>(used), ".%03ld ", now.tv_nsec / 1'000'000);
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line + used, sizeof(line) - static_cast<size_t>(used), fmt, args);
    va_end(args);
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

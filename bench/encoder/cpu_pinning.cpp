/*
 * Restricts the calling thread to the CPUs that were idlest over a 300 ms sample, choosing only
 * among those its affinity mask already allows.
 */
#include "cpu_pinning.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Idle ticks of each CPU so far, from /proc/stat.
std::vector<long long> idleTicks() {
    std::vector<long long> idle;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (f == nullptr) return idle;
    char line[512];
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        int cpu = -1;
        long long user, nice, system, idleNow;
        if (std::sscanf(line, "cpu%d %lld %lld %lld %lld", &cpu, &user, &nice, &system, &idleNow) == 5 && cpu >= 0) {
            if (static_cast<int>(idle.size()) <= cpu) idle.resize(static_cast<std::size_t>(cpu) + 1, 0);
            idle[static_cast<std::size_t>(cpu)] = idleNow;
        }
    }
    std::fclose(f);
    return idle;
}

}  // namespace

void pinToIdlestCpus(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    std::vector<long long> before = idleTicks();
    // The counters are running totals, so only the difference between two readings shows how idle
    // a CPU is now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<long long> after = idleTicks();
    std::vector<std::pair<long long, int>> byIdle;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        // A CPU beyond the end of either reading counts as 0 ticks; if /proc/stat can't be opened,
        // all tie and the lowest-numbered are taken.
        long long idle = static_cast<std::size_t>(cpu) < after.size() && static_cast<std::size_t>(cpu) < before.size()
                             ? after[static_cast<std::size_t>(cpu)] - before[static_cast<std::size_t>(cpu)]
                             : 0;
        // Negated so that the ascending sort puts the idlest first: 30 ticks on CPU 2 and 12 on
        // CPU 0 give (-30, 2), (-12, 0).
        byIdle.push_back({-idle, cpu});
    }
    std::sort(byIdle.begin(), byIdle.end());
    // A count of zero or less still picks one CPU.
    const std::size_t n = std::min(byIdle.size(), static_cast<std::size_t>(std::max(count, 1)));
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (std::size_t i = 0; i < n; ++i) CPU_SET(byIdle[i].second, &chosen);
    // Threads created later inherit this mask; ones already running keep theirs.
    if (sched_setaffinity(0, sizeof(chosen), &chosen) != 0) std::perror("sched_setaffinity");
    std::printf("pinned to CPUs");
    for (std::size_t i = 0; i < n; ++i) std::printf(" %d", byIdle[i].second);
    std::printf("\n");
}

#include "platform/test_clock.h"

#include <atomic>

namespace platform::testclock {

namespace {
std::atomic<bool> active{false};
std::atomic<std::int64_t> now{0};
}  // namespace

void install(std::int64_t startTicks) {
    now.store(startTicks);
    active.store(true);
}
void uninstall() { active.store(false); }
bool installed() { return active.load(std::memory_order_relaxed); }
std::int64_t ticks() { return now.load(); }
void setTicks(std::int64_t value) { now.store(value); }
void advanceTicks(std::int64_t delta) { now.fetch_add(delta); }
void advanceUs(std::int64_t microseconds) { now.fetch_add(microseconds * 10); }
void advanceMs(std::int64_t milliseconds) { now.fetch_add(milliseconds * 10'000); }

}  // namespace platform::testclock

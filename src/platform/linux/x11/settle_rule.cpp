#include "platform/linux/x11/settle_rule.h"

#include <algorithm>

namespace platform::dxgi {

namespace {

constexpr std::int64_t kMemoryUs = 1'000'000;

}  // namespace

SettleRule::SettleRule(std::int64_t intervalUs)
    // A fifth of the interval (3.3 ms at 60 Hz) for the quiet: a longer gap
    // between two pieces of one frame is rare, and a gap that long between
    // two frames would keep the wait from ever ending on quiet.
    : quietLimitUs_(std::max(kQuietUs, intervalUs / 5)), mostLimitUs_(std::max(kMostUs, intervalUs * 3 / 5)) {}

void SettleRule::record(std::int64_t nowUs, const Burst& burst) {
    forgetBefore(nowUs);
    // Half as much again as the largest gap seen, so that a paint a little
    // slower than the last one is still waited for.
    std::int64_t quiet = burst.largestGapUs * 3 / 2;
    std::int64_t most = (burst.spanUs + std::max(quiet, burst.quietUsedUs)) * 5 / 4;
    if (burst.cut && !burst.endedAtBound) quiet = std::max(quiet, burst.quietUsedUs * 2);
    if (burst.endedAtBound) most = std::max(most, burst.mostUsedUs * 3 / 2);
    seen_.push_back({nowUs, std::clamp(quiet, kQuietUs, quietLimitUs_), std::clamp(most, kMostUs, mostLimitUs_)});
}

std::int64_t SettleRule::quietUs(std::int64_t nowUs) {
    forgetBefore(nowUs);
    std::int64_t quiet = kQuietUs;
    for (const Seen& s : seen_) quiet = std::max(quiet, s.quietNeededUs);
    return quiet;
}

std::int64_t SettleRule::mostUs(std::int64_t nowUs) {
    forgetBefore(nowUs);
    std::int64_t most = kMostUs;
    for (const Seen& s : seen_) most = std::max(most, s.mostNeededUs);
    // The bound is never below what the quiet needs to be seen.
    return std::min(mostLimitUs_, std::max(most, quietUs(nowUs) * 2));
}

void SettleRule::forgetBefore(std::int64_t nowUs) {
    while (!seen_.empty() && nowUs - seen_.front().atUs > kMemoryUs) seen_.pop_front();
}

}  // namespace platform::dxgi

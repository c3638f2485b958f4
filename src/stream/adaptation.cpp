/*
 * Once a window is 2 s old, step compares the average send time with the time a picture may take
 * at the current rate, and moves skipFactor between 1, 2 and 4. The streaming loop reads
 * skipFactor on its next pass. Each evaluated window ends in closeWindow, which clears the sums
 * kept in Sender.
 */
#include "stream/adaptation.h"

#include <algorithm>

#include "app/log.h"
#include "app/sender.h"

namespace {
constexpr std::uint64_t kWindowUs = 2'000'000;
constexpr std::uint64_t kMinSends = 5;
constexpr int kMaxQuickNeeded = 64;
}  // namespace

void LinkAdaptation::closeWindow(Sender& s) {
    s.linkSendUsTotal = 0;
    s.linkSendCount = 0;
    windowStartUs = static_cast<std::uint64_t>(nowUs());
}

void LinkAdaptation::step(Sender& s, std::uint64_t now) {
    if (now - windowStartUs <= kWindowUs - 1) return;
    const std::uint64_t n = s.linkSendCount;
    ++windowsSinceStepUp;
    if (n < kMinSends) {
        // Too few sends to judge the link (a still desktop, say).
        quickWindows = 0;
        closeWindow(s);
        return;
    }
    const double avg = static_cast<double>(s.linkSendUsTotal) / 1000.0 / static_cast<double>(n);
    // At 60 pictures/s and factor 1 the budget is 16.7 ms, so an average above about 10 ms is
    // slow. At factor 2 a quick window stays below 8.3 ms, which factor 1 accepts too, so a steady
    // link does not flip between rates.
    const double budget = static_cast<double>(static_cast<std::uint64_t>(skipFactor) * intervalUs_) / 1000.0;
    if (avg > 0.6 * budget) {
        if (skipFactor == 4) {
            quickWindows = 0;
            closeWindow(s);
            return;
        }
        const int next = 2 * skipFactor;
        // A fall within three windows of a rise doubles the run needed, from 8 to 16 and so on up
        // to 64.
        if (windowsSinceStepUp <= 3) quickNeeded = std::min(2 * quickNeeded, kMaxQuickNeeded);
        logf(
            "the link to the tablet is slow (%.1f ms to send a picture): sending every %d%s picture, about %d "
            "pictures/s",
            avg, next, skipFactor == 1 ? "nd" : "th", s.options.fps / next);
        quickWindows = 0;
        skipFactor = next;
        closeWindow(s);
        return;
    }
    if (skipFactor != 1) {
        if (avg < 0.25 * budget) {
            if (++quickWindows >= quickNeeded) {
                skipFactor /= 2;
                logf("the link is quick again: back to about %d pictures/s", s.options.fps / skipFactor);
                windowsSinceStepUp = 0;
                quickWindows = 0;
            }
        } else {
            quickWindows = 0;
        }
    }
    closeWindow(s);
}

// How long the X capture waits for a painted frame to end before it copies,
// learned per monitor from the damage bursts of the last second.
//
// A painted frame reaches the server as a burst of drawing requests, and its
// damage as events some time apart: a fraction of a millisecond for a
// window's small change, several milliseconds between the pieces of a whole
// 4K screen painted in a few requests (the server draws each before the next
// comes). One fixed quiet time cannot serve both: long enough for the 4K
// paint, it makes every small change later; short enough for the small
// change, it copies the 4K frame half painted.
//
// So the rule follows what it sees. A burst that went quiet for longer than
// any gap seen inside the bursts of the last second is over; a burst whose
// damage went on after the copy (more damage read right after it) was cut,
// and the quiet time doubles; one that hit the bound was cut too, and the
// bound grows with it. What is learned lasts a second: a desktop that stops
// painting long frames is back to the short wait a second later. The wait is
// bounded so that a picture still leaves within the display's interval: the
// bound is at most 60 % of it (10 ms at 60 Hz), leaving the rest for the
// copy, the conversion and the encoder, and a screen that never goes quiet
// is still copied about once an interval.
#pragma once

#include <cstdint>
#include <deque>

namespace platform::dxgi {

class SettleRule {
public:
    // The shortest quiet and bound, what a monitor without history gets.
    static constexpr std::int64_t kQuietUs = 750;
    static constexpr std::int64_t kMostUs = 3000;

    explicit SettleRule(std::int64_t intervalUs);

    // What one wait was: from the first damage to the last, the largest gap
    // between two damage events in it, the quiet and bound it waited with,
    // and whether it was cut (damage followed right after it, or it ended at
    // its bound).
    struct Burst {
        std::int64_t spanUs = 0;
        std::int64_t largestGapUs = 0;
        std::int64_t quietUsedUs = 0;
        std::int64_t mostUsedUs = 0;
        bool cut = false;
        bool endedAtBound = false;
    };
    void record(std::int64_t nowUs, const Burst& burst);

    // The quiet after the last damage that ends a wait, and the longest wait
    // after the first damage, from the bursts of the last second.
    std::int64_t quietUs(std::int64_t nowUs);
    std::int64_t mostUs(std::int64_t nowUs);

    // The largest either can become.
    std::int64_t quietLimitUs() const { return quietLimitUs_; }
    std::int64_t mostLimitUs() const { return mostLimitUs_; }

private:
    void forgetBefore(std::int64_t nowUs);
    struct Seen {
        std::int64_t atUs;
        std::int64_t quietNeededUs;
        std::int64_t mostNeededUs;
    };
    std::int64_t quietLimitUs_;
    std::int64_t mostLimitUs_;
    std::deque<Seen> seen_;
};

}  // namespace platform::dxgi

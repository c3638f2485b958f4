/*
 * Turns coded picture sizes into the offset next() adds; sizes from half the share up to the whole
 * share leave it unchanged.
 */
#include "platform/linux/encoders/quantiser_cap.h"

#include <algorithm>
#include <cmath>

namespace platform::mf {

namespace {
constexpr int kHighestQuantiser = 51;
}

void QuantiserCap::coded(std::size_t bytes, bool idr) {
    if (share_ == 0 || idr) return;
    if (bytes > share_) {
        const double doublings = std::log2(static_cast<double>(bytes) / static_cast<double>(share_));
        // At three times the share, 6 * log2(3) is about 9.51, rounded up to 10 steps.
        raised_ += std::max(1, static_cast<int>(std::ceil(6.0 * doublings)));
        raised_ = std::min(raised_, kHighestQuantiser - base_);
    } else if (bytes * 2 < share_ && raised_ > 0) {
        --raised_;
    }
}

}  // namespace platform::mf

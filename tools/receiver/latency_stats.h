// Latency samples in milliseconds with their median, 95th percentile and
// maximum, for one reporting period or the whole run.
#pragma once

#include <algorithm>
#include <vector>

namespace receiver {

class LatencyStats {
public:
    void add(double ms) { samples_.push_back(ms); }
    void clear() { samples_.clear(); }
    bool empty() const { return samples_.empty(); }
    std::size_t count() const { return samples_.size(); }
    // Nearest-rank percentile (p in 0..100) of the samples; 0 when empty.
    double percentile(double p) const {
        if (samples_.empty()) return 0;
        std::vector<double> sorted = samples_;
        std::sort(sorted.begin(), sorted.end());
        std::size_t rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size()) + 0.999999);
        rank = std::clamp<std::size_t>(rank, 1, sorted.size());
        return sorted[rank - 1];
    }
    double median() const { return percentile(50); }
    double max() const { return samples_.empty() ? 0 : *std::max_element(samples_.begin(), samples_.end()); }

private:
    std::vector<double> samples_;
};

}  // namespace receiver

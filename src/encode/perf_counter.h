// Performance-counter readings and their conversions, as frame submission
// and output collection time pictures with them.
#pragma once

#include <cstdint>

#include "app/log.h"

namespace perf {

inline std::int64_t counter() { return counterTicks(); }

inline std::int64_t frequency() { return counterFrequency(); }

inline double ticksToMs(std::int64_t ticks) {
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency());
}

// Media Foundation time (100 ns units) of an elapsed tick count: whole
// seconds and the remainder are scaled apart, so the result is the exact
// truncated quotient and the product never overflows 64 bits, however long
// the process runs.
inline std::int64_t ticksTo100ns(std::int64_t ticks) { return ticksToUnits(ticks, frequency(), 10'000'000); }

}  // namespace perf

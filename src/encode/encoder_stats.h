// The per-picture timing sums of the statistics window, as frame
// submission and output collection both add to them.
#pragma once

#include "app/sender.h"

inline void addPrepareTime(Sender& s, double ms) {
    s.statPrepareMsTotal += ms;
    if (ms > s.statPrepareMsMax) s.statPrepareMsMax = ms;
}

inline void addEncoderLatency(Sender& s, double ms) {
    s.statLatencyMsTotal += ms;
    ++s.statLatencyCount;
    if (ms > s.statLatencyMsMax) s.statLatencyMsMax = ms;
}

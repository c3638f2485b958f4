// What the receiver counts, over the whole run and over each second, and
// the lines it reports them in.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "latency_stats.h"
#include "settings.h"

namespace receiver {

struct Totals {
    long pictures = 0;
    unsigned long long bytes = 0;
    long decodeErrors = 0;
    long framingErrors = 0;
    LatencyStats latency;
    LatencyStats stampLatency;
    long stampsMissing = 0;
    long stampPairs = 0;        // pictures with both stamps readable, after the warm-up
    long torn = 0;              // of those, pictures whose two stamps differ
    long measuredPictures = 0;  // pictures after the warm-up
    void clear() { *this = Totals(); }
};

// One line of figures: each second's ("at") and the whole run's ("summary over").
void printPeriod(const char* what, double seconds, const Totals& t, bool stamp);
// The run's figures as one line of key=value pairs for scripts, after the
// end's reason and the "summary over" line; `last` is the last picture, or
// null when none came.
void printSummary(const char* endReason, double seconds, const Totals& total, const Settings& settings,
                  const AVFrame* last);

}  // namespace receiver

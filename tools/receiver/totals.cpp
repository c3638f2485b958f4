/*
 * Formats the counters in Totals as text on standard output. printPeriod writes one readable line
 * and is reused by printSummary, which then adds a line of key=value pairs. Neither changes the
 * totals.
 */
#include "totals.h"

#include <cstdio>

namespace receiver {

void printPeriod(const char* what, double seconds, const Totals& t, bool stamp) {
    // Decode and framing errors are added together here, while the summary's key=value line lists
    // them separately. Megabytes are decimal, so 2,500,000 bytes print as 2.50.
    std::printf("%s %.1f s: %ld pictures, %.2f MB, %ld decode errors, latency median %.1f p95 %.1f max %.1f ms", what,
                seconds, t.pictures, static_cast<double>(t.bytes) / 1e6, t.decodeErrors + t.framingErrors,
                t.latency.median(), t.latency.percentile(95), t.latency.max());
    if (stamp)
        std::printf("; stamp latency median %.1f p95 %.1f max %.1f ms", t.stampLatency.median(),
                    t.stampLatency.percentile(95), t.stampLatency.max());
    std::printf("\n");
}

void printSummary(const char* endReason, double seconds, const Totals& total, const Settings& settings,
                  const AVFrame* last) {
    std::printf("%s\n", endReason);
    printPeriod("summary over", seconds, total, settings.stamp);
    // This line is built from several printf calls and stays open until the last one, so a new
    // field needs a leading space and must come before the final newline.
    std::printf(
        "summary pictures=%ld bytes=%llu decode_errors=%ld framing_errors=%ld seconds=%.2f "
        "latency_median_ms=%.2f latency_p95_ms=%.2f latency_max_ms=%.2f",
        total.pictures, total.bytes, total.decodeErrors, total.framingErrors, seconds, total.latency.median(),
        total.latency.percentile(95), total.latency.max());
    if (settings.stamp)
        std::printf(
            " stamp_median_ms=%.2f stamp_p95_ms=%.2f stamp_max_ms=%.2f stamps_missing=%ld stamp_pairs=%ld"
            " torn=%ld",
            total.stampLatency.median(), total.stampLatency.percentile(95), total.stampLatency.max(),
            total.stampsMissing, total.stampPairs, total.torn);
    // With 12 seconds, a warm-up of 2 and 500 measured pictures the rate is 50.0. A run no longer
    // than its warm-up omits the field, which also avoids dividing by zero.
    double measuredSeconds = seconds - settings.warmupSeconds;
    if (measuredSeconds > 0)
        std::printf(" measured_pictures_per_s=%.1f", static_cast<double>(total.measuredPictures) / measuredSeconds);
    if (last != nullptr) std::printf(" width=%d height=%d", last->width, last->height);
    std::printf("\n");
}

}  // namespace receiver

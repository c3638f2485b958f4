/*
 * Logs the stream's rates and averages about every 5 s from counters kept in Sender, then zeroes
 * them for the next window. The streaming loop calls start once before its first pass, so that the
 * first window has a beginning, and step at the end of a pass.
 */
#include "stream/statistics.h"

#include <cstdint>

#include "app/log.h"
#include "app/sender.h"

namespace statistics {

namespace {

// The low 32 bits of the millisecond clock; differences taken in 32-bit
// unsigned arithmetic survive its wrap every 49.7 days.
std::uint32_t lowMs() { return static_cast<std::uint32_t>(nowMs()); }

// A start of 4294967000, stored as the int -296, and a clock now at 200 give 496 ms: the cast back
// to unsigned restores the bits.
std::uint32_t windowAgeMs(const Sender& s) { return lowMs() - static_cast<std::uint32_t>(s.statWindowStartMs); }

}  // namespace

void start(Sender& s) { s.statWindowStartMs = static_cast<int>(lowMs()); }

void step(Sender& s) {
    if (windowAgeMs(s) <= 4999) return;
    // Rates use the window's real age, since a slow pass can stretch it: 300 pictures in 6 s are
    // 50.0 pictures/s.
    const double secs = static_cast<double>(windowAgeMs(s)) / 1000.0;
    const double pictures = static_cast<double>(s.statPictures);
    // A window without pictures or latency samples logs 0.0 for those averages instead of dividing
    // by zero.
    logf(
        "sent %.1f pictures/s, %.2f Mbit/s; prepare avg %.1f max %.1f ms; encoder latency avg %.1f max %.1f ms; "
        "waited for encoder %llu; screen updates %.0f/s, pointer updates %.0f/s; max input slots %d",
        pictures / secs, static_cast<double>(s.statBytes) * 8.0 / secs / 1'000'000.0,
        s.statPictures != 0 ? s.statPrepareMsTotal / pictures : 0.0, s.statPrepareMsMax,
        s.statLatencyCount != 0 ? s.statLatencyMsTotal / static_cast<double>(s.statLatencyCount) : 0.0,
        s.statLatencyMsMax, static_cast<unsigned long long>(s.statWaitedForEncoder),
        static_cast<double>(s.statScreenUpdates) / secs, static_cast<double>(s.statPointerUpdates) / secs,
        s.maxInputSlots);
    if (s.nvFrames != 0) {
        const double frames = static_cast<double>(s.nvFrames);
        logf("  NVENC path: copy+convert avg %.1f ms, encode avg %.1f ms (probe %.1f ms)",
             s.nvCopyConvertMsTotal / frames, s.nvEncodeMsTotal / frames, s.nvProbeMsTotal / frames);
    }
    // The idle flush compares statPictures before and after a drain; this reset runs between
    // flushes, so it cannot upset that.
    s.statPictures = 0;
    s.statBytes = 0;
    s.statPrepareMsTotal = 0;
    s.statPrepareMsMax = 0;
    s.statLatencyMsTotal = 0;
    s.statLatencyMsMax = 0;
    s.statLatencyCount = 0;
    s.statWaitedForEncoder = 0;
    s.statScreenUpdates = 0;
    s.statPointerUpdates = 0;
    s.nvCopyConvertMsTotal = 0;
    s.nvEncodeMsTotal = 0;
    s.nvProbeMsTotal = 0;
    s.nvFrames = 0;
    // maxInputSlots is the highest ever seen, not per window.
    start(s);
}

}  // namespace statistics

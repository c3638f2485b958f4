#include "stream/pacing.h"

#include "app/sender.h"

namespace pacing {

namespace {

// How long a pass sleeps when nothing is due.
constexpr unsigned kIdlePassMs = 20;

// Whole milliseconds until the next picture is due; 0 once it is.
unsigned msUntilDue(const State& state, std::uint64_t due, std::uint64_t now) {
    const std::uint64_t elapsed = now - state.lastEncodeUs;
    return elapsed >= due ? 0u : static_cast<unsigned>((due - elapsed + 999) / 1000);
}

}  // namespace

std::uint64_t dueUs(std::uint64_t intervalUs, int skipFactor) {
    return intervalUs * static_cast<std::uint64_t>(skipFactor) * 85u / 100u;
}

unsigned acquireTimeoutMs(const Sender& s, const State& state, std::uint64_t due, std::uint64_t now) {
    // Short waits only while the encoder holds pictures or a due picture
    // waits; otherwise the loop sleeps until the picture is due, or 20 ms.
    if (!state.pictureWaiting) return s.inFlight <= 0 ? kIdlePassMs : 1u;
    if (s.inFlight > 0) return 1;
    if (s.encoderAsync && s.inputCredits <= 0) return 1;
    const unsigned left = msUntilDue(state, due, now);
    return left == 0 ? 1u : left;
}

unsigned encoderWaitMs(const Sender& s, const State& state, std::uint64_t due, std::uint64_t now) {
    if (!s.encoderAsync || s.inFlight <= 0) return 0;
    // Nothing waiting: as long as an idle pass would sleep.
    if (!state.pictureWaiting) return kIdlePassMs;
    if (const unsigned left = msUntilDue(state, due, now); left > 0) return left;
    // Due: go on at once when the encoder can take it, otherwise until it
    // asks for input (or gives out a picture).
    return encoderReady(s) ? 0u : kIdlePassMs;
}

bool encoderReady(const Sender& s) {
    // An encoder keeps each texture it was given until it lets go of its
    // sample, whatever it asks for: the next conversion must not overwrite
    // a picture it may still read.
    if (s.zeroCopy && !s.nvencActive && s.encoder && !s.ringFree()) return false;
    return !s.encoderAsync || s.inputCredits > 0 || s.inFlight < s.options.depth;
}

}  // namespace pacing

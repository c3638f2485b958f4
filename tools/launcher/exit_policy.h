// What the launcher does when a sender ends, from its exit code. Kept apart
// from processes and clocks so the whole table can be tested.
#pragma once

struct SenderEnd {
    bool bySignal = false;
    int code = 0;               // the exit code, or the signal
    bool servedTablet = false;  // it said "tablet connected"
};

struct LaunchState {
    int encoder = -1;       // the --mft index to ask for; negative: try all
    int setupFailures = 0;  // exit code 2 in a row
};

struct NextStep {
    enum Kind { kRestartNow, kRestartLater, kStop } kind = kRestartNow;
    int stopCode = 0;
};

// After this many set-up failures in a row the launcher gives up: the
// monitor or the port is not coming back by waiting.
inline constexpr int kMaxSetupFailures = 10;

// Updates `state` for the next sender and says when to start it.
NextStep afterSenderEnd(const SenderEnd& end, LaunchState& state);

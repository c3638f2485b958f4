#include "exit_policy.h"

NextStep afterSenderEnd(const SenderEnd& end, LaunchState& state) {
    if (end.bySignal) {
        // Killed from outside or crashed: a second later, so a sender that
        // crashes at once does not spin.
        return {NextStep::kRestartLater, 0};
    }
    if (end.code == 2) {
        if (++state.setupFailures >= kMaxSetupFailures) return {NextStep::kStop, 2};
        return {NextStep::kRestartLater, 0};
    }
    state.setupFailures = 0;
    switch (end.code) {
        case 0:
            // The connection ended; the encoder that served it stays. A sender
            // that ends with 0 without a tablet (options that only list) is
            // started again only a second later, so the launcher does not spin.
            return {end.servedTablet ? NextStep::kRestartNow : NextStep::kRestartLater, 0};
        case 4: ++state.encoder; return {NextStep::kRestartNow, 0};
        case 3:
            if (state.encoder >= 0) {
                // Past the last encoder: start again with all of them.
                state.encoder = -1;
                return {NextStep::kRestartNow, 0};
            }
            return {NextStep::kStop, 3};
        default: return {NextStep::kStop, end.code};
    }
}

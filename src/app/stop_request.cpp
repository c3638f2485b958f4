#include "app/stop_request.h"

#include <csignal>

namespace {

// Written by the handler, which may run at any moment (on Windows on a
// thread of its own): only a sig_atomic_t is safe to share with it.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStop(int signal) {
    stopSignal = signal;
    // Windows resets the handler to the default before calling it; a second
    // Ctrl+C must be a request again, not the end of the process.
    std::signal(signal, noteStop);
}

}  // namespace

void watchStopRequests() {
    std::signal(SIGINT, noteStop);
    std::signal(SIGTERM, noteStop);
}

bool stopRequested() { return stopSignal != 0; }

void clearStopRequest() { stopSignal = 0; }

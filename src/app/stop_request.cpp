#include "app/stop_request.h"

#include <csignal>
#ifndef _WIN32
#include <signal.h>
#include <sys/socket.h>
#endif

namespace {

// Shared with the handler, which may run at any moment (on Windows on a
// thread of its own): only a sig_atomic_t is safe to share with it.
volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t listenerToStop = -1;

extern "C" void noteStop(int signal) {
    stopSignal = signal;
#ifndef _WIN32
    // Whichever thread the signal lands on, a shut-down listener ends the
    // main thread's accept at once, and one that is about to wait fails
    // straight away.
    if (listenerToStop >= 0) ::shutdown(listenerToStop, SHUT_RDWR);
#endif
}

}  // namespace

void watchStopRequests() {
#ifdef _WIN32
    // Windows puts the default back before it calls the handler, and its
    // wait for the tablet's connection goes on regardless: the first Ctrl+C
    // asks, a second one ends the process.
    std::signal(SIGINT, noteStop);
    std::signal(SIGTERM, noteStop);
#else
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool stopRequested() { return stopSignal != 0; }

void interruptOnStop(SOCKET listener) {
#ifdef _WIN32
    (void)listener;
#else
    listenerToStop = listener == INVALID_SOCKET ? -1 : static_cast<std::sig_atomic_t>(listener);
#endif
}

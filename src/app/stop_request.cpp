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
volatile std::sig_atomic_t listenersToStop[2] = {-1, -1};

extern "C" void noteStop(int signal) {
    stopSignal = signal;
#ifndef _WIN32
    // Whichever thread the signal lands on, shut-down listeners end the
    // main thread's wait for a connection at once, and one that is about
    // to wait fails straight away.
    for (const volatile std::sig_atomic_t& listener : listenersToStop) {
        if (listener >= 0) ::shutdown(listener, SHUT_RDWR);
    }
#endif
}

#ifndef _WIN32
std::sig_atomic_t asHandlerValue(SOCKET listener) {
    return listener == INVALID_SOCKET ? -1 : static_cast<std::sig_atomic_t>(listener);
}
#endif

}  // namespace

void watchStopRequests() {
#ifdef _WIN32
    // Windows puts the default back before it calls the handler, and its
    // wait for the tablet's connection goes on regardless: the first Ctrl+C
    // asks, a second one ends the process.
    std::signal(SIGINT, noteStop);
    std::signal(SIGTERM, noteStop);
#else
    // Without SA_RESTART a blocking call on the thread the signal lands on
    // returns early, so the code that waits looks at the request whether
    // the handler ran during the call or (under ThreadSanitizer, which
    // holds handlers back until the call returns) only after it.
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool stopRequested() { return stopSignal != 0; }

void interruptOnStop(SOCKET first, SOCKET second) {
#ifdef _WIN32
    (void)first;
    (void)second;
#else
    listenersToStop[0] = asHandlerValue(first);
    listenersToStop[1] = asHandlerValue(second);
#endif
}

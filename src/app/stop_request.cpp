#include "app/stop_request.h"

#include <csignal>
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace {

// Written by the handler, which may run at any moment (on Windows on a
// thread of its own): only a sig_atomic_t is safe to share with it.
volatile std::sig_atomic_t stopSignal = 0;

#ifdef _WIN32
extern "C" void noteStop(int signal) { stopSignal = signal; }
#else
// The thread that waits for the tablet and runs the loop.
pthread_t mainThread;

extern "C" void noteStop(int signal) {
    stopSignal = signal;
    // The process's signal may land on any thread, an encoder's too; only
    // on the main thread does it end a blocking accept.
    if (!pthread_equal(pthread_self(), mainThread)) pthread_kill(mainThread, signal);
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
    // Without SA_RESTART: a blocking accept returns at the signal, so the
    // wait for the tablet ends as well as the streaming loop.
    mainThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool stopRequested() { return stopSignal != 0; }

#include "app/stop_request.h"

#include <atomic>
#include <csignal>
#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#endif

namespace {

#ifdef _WIN32

// The console's handler runs on a thread of its own, which Windows makes
// for each event; it shares these with the main thread.
std::atomic<int> stopEvent{0};  // the event's number plus one, 0 for none
std::atomic<SOCKET> listenersToStop[2] = {INVALID_SOCKET, INVALID_SOCKET};

// For closing the window, logging off and shutting down, Windows ends the
// process as soon as the handler returns, and at the latest after a few
// seconds (five for a closed window). The handler waits a little less, so
// that the main thread ends the connection and exits with 0 meanwhile.
constexpr DWORD kEndingGraceMs = 4000;

// A connection to the listener ends the main thread's wait for the tablet,
// which then sees the request. Closing the listener would end it too, but
// the main thread closes it itself, and a handle closed twice may by then
// be another socket's.
void knockOn(SOCKET listener) {
    if (listener == INVALID_SOCKET) return;
    sockaddr_storage address{};
    int length = sizeof(address);
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    SOCKET knock = socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (knock == INVALID_SOCKET) return;
    connect(knock, reinterpret_cast<const sockaddr*>(&address), length);
    closesocket(knock);
}

BOOL WINAPI noteConsoleStop(DWORD event) {
    stopEvent = static_cast<int>(event) + 1;
    for (const std::atomic<SOCKET>& listener : listenersToStop) knockOn(listener.load());
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(kEndingGraceMs);
    return TRUE;
}

#else

// Shared with the handler, which may run at any moment and on any thread
// (one of the encoder's, say): a volatile sig_atomic_t is safe only for a
// handler on the thread that reads it, lock-free atomics for all.
std::atomic<int> stopSignal{0};
std::atomic<int> listenersToStop[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only use lock-free atomics");

extern "C" void noteStop(int signal) {
    // The handler may interrupt code between a failed call and its look
    // at errno.
    const int savedErrno = errno;
    stopSignal = signal;
    // Whichever thread the signal lands on, shut-down listeners end the
    // main thread's wait for a connection at once, and one that is about
    // to wait fails straight away.
    for (const std::atomic<int>& listener : listenersToStop) {
        const int fd = listener.load();
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    errno = savedErrno;
}

int asHandlerValue(SOCKET listener) { return listener == INVALID_SOCKET ? -1 : static_cast<int>(listener); }

#endif

}  // namespace

void watchStopRequests() {
#ifdef _WIN32
    // The C run time's signal() would see only Ctrl+C, on a thread of its
    // own with the default put back first; Ctrl+Break, a closed window,
    // logging off and shutting down would end the process past its exit
    // path. A console handler sees them all; the last one installed is
    // asked first, and TRUE keeps the default from ending the process.
    SetConsoleCtrlHandler(noteConsoleStop, TRUE);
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

#ifdef _WIN32

bool stopRequested() { return stopEvent != 0; }

void interruptOnStop(SOCKET first, SOCKET second) {
    listenersToStop[0] = first;
    listenersToStop[1] = second;
}

BOOL consoleStop(DWORD event) { return noteConsoleStop(event); }

#else

bool stopRequested() { return stopSignal != 0; }

void interruptOnStop(SOCKET first, SOCKET second) {
    listenersToStop[0] = asHandlerValue(first);
    listenersToStop[1] = asHandlerValue(second);
}

#endif

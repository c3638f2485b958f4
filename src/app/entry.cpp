#include "app/entry.h"

#include <csignal>
#include <cstdio>

#include "app/log.h"
#include "app/mf_library.h"
#include "app/module_function.h"
#include "app/options.h"
#include "app/sender.h"
#include "app/stop_request.h"
#include "app/usage.h"
#include "platform/desktop.h"
#include "platform/kernel.h"
#include "platform/mfobjects.h"
#include "platform/stop_check.h"
#include "platform/virtual_monitor.h"
#include "platform/winsock.h"

namespace {

using SetDpiAwarenessContext = BOOL (*)(DPI_AWARENESS_CONTEXT);
using SetDpiAwareness = HRESULT (*)(int awareness);
// PROCESS_PER_MONITOR_DPI_AWARE of shcore's PROCESS_DPI_AWARENESS.
constexpr int kPerMonitorDpiAware = 2;

// Desktop duplication gives the monitor's own pixels; the pointer's place
// and shape must be in the same ones, or the pointer lands off its place on
// a scaled monitor. The manifest says so already where Windows reads it;
// the calls cover a program started without it.
void becomeDpiAware() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto setContext =
        user32 != nullptr ? moduleFunction<SetDpiAwarenessContext>(user32, "SetProcessDpiAwarenessContext") : nullptr;
    if (setContext != nullptr) {
        setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        return;
    }
    // Windows 10 before 1703: shcore's per-monitor awareness, the first one.
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shcore == nullptr) return;
    if (const auto setAwareness = moduleFunction<SetDpiAwareness>(shcore, "SetProcessDpiAwareness"))
        setAwareness(kPerMonitorDpiAware);
    // The awareness is the process's from now on; the library is not needed.
    FreeLibrary(shcore);
}

// Makes the tablet's monitor when one was asked for and points the capture
// at it; false (the reason logged) when the desktop cannot make one.
bool prepareVirtualMonitor(Options& options) {
    if (options.virtualWidth == 0) return true;
    if (!options.device.empty())
        logf("--device %s is ignored: the virtual monitor is captured", logName(options.device.c_str()).c_str());
    std::string reason;
    VirtualMonitor made;
    if (!addVirtualMonitor(options.virtualWidth, options.virtualHeight, made, reason)) {
        if (stopRequested())
            logf("stopped before a tablet came");
        else if (made.busyOwner != 0)
            logf("the tablet's monitor is in use by process %d, and this desktop cannot make another (%s)",
                 made.busyOwner, escapeControls(reason.c_str()).c_str());
        else
            logf("virtual monitors are not available on this desktop (%s)", escapeControls(reason.c_str()).c_str());
        return false;
    }
    options.device = made.name;
    return true;
}

}  // namespace

int runProgram(int argc, char** argv) {
#ifdef SIGPIPE
    // A write to a pipe whose reader has gone fails on Windows; POSIX
    // systems end the writer with SIGPIPE instead. The log's output errors
    // are ignored, so a launcher that closes its end of standard error must
    // still get an exit code, not a process ended by a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Options parsed;
    if (!parse(argc, argv, parsed)) return 1;
    if (parsed.help || parsed.version) {
        std::fputs(parsed.help ? usageText() : versionText(), stdout);
        std::fflush(stdout);
        return 0;
    }
    watchStopRequests();
    letWaitsSeeStopRequests(stopRequested);

    becomeDpiAware();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!loadMediaFoundation() || FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {
        logf("Media Foundation is not available");
        return 3;
    }
    WSADATA wsaData{};
    const bool sockets = WSAStartup(0x0202, &wsaData) == 0;
    timeBeginPeriod(1);

    int code = 0;
    std::string noDesktop;
    // The monitor is made before the capture is set up and removed after the
    // Sender has let go of it, whichever way the run ended.
    if (!desktopReachable(noDesktop)) {
        logf("%s", escapeControls(noDesktop.c_str()).c_str());
        code = 2;
    } else if (!prepareVirtualMonitor(parsed)) {
        // A stop asked for while the desktop was making the monitor ends
        // the process as one asked for while it waits for the tablet.
        code = stopRequested() ? 0 : 2;
    } else {
        Sender sender;
        sender.options = parsed;
        if (sender.options.list) {
            sender.initCapture();
            sender.pickEncoder();
            code = 0;
        } else if (!sockets) {
            // Without Winsock there is no listener; the launcher reads this
            // as any other port it cannot have.
            logf("cannot listen on port %d", sender.options.port);
            code = 2;
        } else {
            code = sender.run();
        }
    }
    // Every Media Foundation object the Sender held is released by now, as
    // MFShutdown requires.
    MFShutdown();
    removeVirtualMonitor();
    // The 1 ms timer resolution is the whole system's until every process
    // that asked for it has ended it.
    timeEndPeriod(1);
    return code;
}

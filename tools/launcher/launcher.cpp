#include "launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "device_watch.h"
#include "exit_policy.h"
#include "line_log.h"
#include "monitor_choice.h"
#include "monotonic_ms.h"
#include "platform/desktop.h"
#include "platform/virtual_monitor.h"
#include "port_claim.h"
#include "reverse_forwards.h"
#include "sender_session.h"
#include "tablet_lines.h"
#include "tablet_monitor.h"

namespace {

// How often the forwards are checked: a tablet whose forward went is
// refused until then.
constexpr long long kForwardCheckMs = 5000;

int signalPipe[2] = {-1, -1};

void noteSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool watchSignals() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGCHLD}) sigaction(number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// True when SIGINT or SIGTERM came.
bool stopAsked() {
    unsigned char bytes[64];
    bool stop = false;
    ssize_t n;
    while ((n = read(signalPipe[0], bytes, sizeof(bytes))) > 0)
        for (ssize_t i = 0; i < n; ++i) stop = stop || bytes[i] == SIGINT || bytes[i] == SIGTERM;
    return stop;
}

// Says what the launcher makes of a sender's end.
void explain(const SenderEnd& end, const NextStep& step, const LaunchState& state, const std::string& lastLine) {
    if (end.bySignal) return;
    if (step.kind == NextStep::kStop) {
        sayf("stopping: the sender ended with code %d: %s", end.code, lastLine.c_str());
    } else if (end.code == 4) {
        sayf("the encoder keeps failing; starting the sender with encoder %d", state.encoder);
    } else if (end.code == 3) {
        sayf("no further encoder; starting the sender with all encoders again");
    } else if (end.code == 2) {
        sayf("the sender could not set up (%d of %d in a row): %s; again in 1 s", state.setupFailures,
             kMaxSetupFailures, lastLine.c_str());
    }
}

// The person's options, with the first listed monitor added when they name
// none.
std::vector<std::string> withMonitor(const std::vector<std::string>& personArgs, const std::string& sender,
                                     bool software) {
    if (namesMonitor(personArgs)) return personArgs;
    std::vector<std::string> list = {sender};
    list.insert(list.end(), personArgs.begin(), personArgs.end());
    list.push_back("--list");
    if (software) list.push_back("--software");
    const CommandResult listed = runCommand(list, 60'000);
    const std::string monitor = firstListedMonitor(listed.output);
    if (monitor.empty()) {
        sayf("no --device given and vym-sender --list names no monitor");
        return personArgs;
    }
    sayf("no --device given: capturing %s, the first monitor vym-sender --list names", monitor.c_str());
    std::vector<std::string> args = personArgs;
    args.push_back("--device");
    args.push_back(monitor);
    return args;
}

// The sender reads its options as it starts; with --version added it reads
// them and ends at once, or says what it refuses.
bool sendersTakeOptions(const std::string& sender, const std::vector<std::string>& personArgs) {
    std::vector<std::string> check = {sender};
    check.insert(check.end(), personArgs.begin(), personArgs.end());
    check.push_back("--version");
    const CommandResult r = runCommand(check, 10'000);
    if (!r.finished || r.code != 1) return true;
    std::string line = r.output;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    sayf("vym-sender refuses the options after --: %s", line.substr(line.rfind('\n') + 1).c_str());
    return false;
}

// Checked once here: every sender would otherwise end with "monitor not
// found", one after another.
bool desktopFound() {
    std::string noDesktop;
    if (desktopReachable(noDesktop)) return true;
    sayf("%s: start vym-launch in the desktop session; for the user unit, run systemctl --user "
         "import-environment DISPLAY WAYLAND_DISPLAY XAUTHORITY, then systemctl --user restart vym-launch",
         noDesktop.c_str());
    return false;
}

}  // namespace

int listDesktop(const std::string& sender) {
    if (!desktopFound()) return 2;
    const CommandResult listed = runCommand({sender, "--list", "--software"}, 60'000);
    const std::vector<ListedMonitor> monitors = listedMonitors(listed.output);
    std::string adapter;
    for (const ListedMonitor& m : monitors) {
        if (m.adapter != adapter) std::printf("monitors of %s:\n", m.adapter.c_str());
        adapter = m.adapter;
        std::printf("  %s  %s\n", m.name.c_str(), m.size.c_str());
    }
    if (monitors.empty()) std::printf("no monitors: vym-sender --list names none\n");
    std::printf("the tablet's own monitor (-- --virtual WxH) %s\n", describeVirtualMonitors().c_str());
    std::fflush(stdout);
    return 0;
}

int runLauncher(const LaunchOptions& options, const std::string& adb, const std::string& sender) {
    if (!watchSignals()) {
        sayf("cannot watch for signals");
        return 2;
    }
    // A mistyped option would otherwise show only after the monitor was
    // looked up, or made.
    if (!sendersTakeOptions(sender, options.senderArgs)) return 1;
    if (!desktopFound()) return 2;
    PortClaim claim;
    std::string taken;
    if (!claim.take(options.port, taken)) {
        sayf("%s", taken.c_str());
        return 2;
    }
    sayf("vym-launch: port %d, adb %s, sender %s", options.port, adb.c_str(), sender.c_str());
    TabletMonitor monitor;
    std::vector<std::string> senderArgs = options.senderArgs;
    if (!monitor.prepare(senderArgs)) return 2;
    const SenderSettings settings{sender, withMonitor(senderArgs, sender, !options.hardwareOnly), options.port,
                                  !options.hardwareOnly, options.verbose};
    DeviceWatch watch(adb);
    ReverseForwards reverses(adb, options.port);
    SenderSession session;
    LaunchState state;
    long long restartAtMs = nowMs();
    long long forwardCheckAtMs = restartAtMs + kForwardCheckMs;
    int exitCode = -1;
    // The device states last told, the models adb names, the tablet served
    // (the one whose forward is set) and the ones turned away meanwhile.
    DeviceStates toldStates;
    int toldLists = 0;
    OfflineWatch offline;
    std::map<std::string, std::string> models;
    std::string served;
    std::vector<std::string> waiting;

    while (exitCode < 0) {
        long long now = nowMs();
        if (!session.running() && restartAtMs >= 0 && now >= restartAtMs) {
            restartAtMs = -1;
            if (!session.start(settings, state.encoder)) {
                exitCode = 2;
                break;
            }
        }
        int timeout = 1000;
        const int watchDue = watch.dueInMs(now);
        if (watchDue >= 0) timeout = std::min(timeout, watchDue);
        if (restartAtMs >= 0) timeout = std::min(timeout, static_cast<int>(std::max(0LL, restartAtMs - now)));
        timeout = std::min(timeout, static_cast<int>(std::max(0LL, forwardCheckAtMs - now)));
        pollfd fds[3] = {{signalPipe[0], POLLIN, 0}, {watch.fd(), POLLIN, 0}, {session.fd(), POLLIN, 0}};
        poll(fds, 3, timeout);
        if (stopAsked()) {
            sayf("stopping on a signal");
            exitCode = 0;
            break;
        }
        now = nowMs();
        std::set<std::string> cameOnline, wentAway;
        watch.step(now, cameOnline, wentAway);
        if (watch.lists() != toldLists) {
            for (const std::string& line : deviceStateLines(toldStates, watch.states(), toldLists == 0))
                sayf("%s", line.c_str());
            toldStates = watch.states();
            toldLists = watch.lists();
        }
        for (const std::string& line : offline.step(watch.states(), now)) sayf("%s", line.c_str());
        for (const std::string& serial : wentAway) {
            reverses.forget(serial);
            waiting.erase(std::remove(waiting.begin(), waiting.end(), serial), waiting.end());
            sayf("device %s went away", serial.c_str());
            if (serial == served) served.clear();
        }
        if (!cameOnline.empty()) {
            const CommandResult listed = runCommand({adb, "devices", "-l"}, 10'000);
            if (listed.finished && listed.code == 0) models = parseDeviceModels(listed.output);
        }
        // One port serves one tablet: the first that comes online has the
        // forward, and the others wait until it goes.
        for (const std::string& serial : cameOnline) {
            if (served.empty() && reverses.add(serial)) {
                served = serial;
            } else if (!served.empty()) {
                sayf("a second tablet (%s) was turned away: one is served at a time", tabletName(serial, models).c_str());
                waiting.push_back(serial);
            }
        }
        while (served.empty() && !waiting.empty()) {
            const std::string next = waiting.front();
            waiting.erase(waiting.begin());
            if (watch.online().count(next) != 0 && reverses.add(next)) served = next;
        }
        session.setTablet(served.empty() ? std::string() : tabletName(served, models));
        if (now >= forwardCheckAtMs) {
            reverses.keep();
            forwardCheckAtMs = nowMs() + kForwardCheckMs;
        }

        if (fds[2].revents != 0) session.readLog(now);
        SenderEnd end;
        if (!session.reap(end, now)) continue;
        if (options.once && session.tabletConnected()) {
            exitCode = end.bySignal ? 128 + end.code : end.code;
            break;
        }
        const NextStep step = afterSenderEnd(end, state);
        explain(end, step, state, session.lastLine());
        if (step.kind == NextStep::kStop)
            exitCode = step.stopCode;
        else
            restartAtMs = step.kind == NextStep::kRestartNow ? now : now + 1000;
    }

    session.stop();
    watch.stop();
    reverses.removeAll(watch.online());
    monitor.remove();
    sayf("vym-launch ended (%d)", exitCode);
    return exitCode;
}

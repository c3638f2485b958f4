#include "launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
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

// Tablets served at once, each with a port, a sender and perhaps a monitor
// of its own; as many as the desktop has names for tablets' monitors.
constexpr int kMaxTablets = kVirtualMonitorSlots;

// One tablet's part of the launcher: the device it serves (empty while
// none), its sender and that sender's run of exit codes. The first slot's
// sender runs from the start, waiting for whichever tablet comes first;
// the others run while their tablet is there.
struct TabletSlot {
    std::string serial;
    // With --virtual, the monitor the launcher made for this slot's tablets
    // (kept while the launcher runs); empty where each sender makes its own.
    std::string monitor;
    SenderSession session;
    LaunchState state;
    bool wanted = false;
    long long restartAtMs = -1;
};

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

// The person's options with the monitor to capture replaced by `name`.
std::vector<std::string> capturing(const std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> replaced = args;
    for (std::size_t i = 0; i + 1 < replaced.size(); ++i)
        if (replaced[i] == "--device") replaced[i + 1] = name;
    return replaced;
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
    sayf(
        "%s: start vym-launch in the desktop session; for the user unit, run systemctl --user "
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
    const SenderSettings first{sender, withMonitor(senderArgs, sender, !options.hardwareOnly), options.port,
                               !options.hardwareOnly, options.verbose};
    // The other tablets' senders show the same monitor, or with --virtual
    // one of their own beside the first tablet's, which the launcher makes
    // for each (or, where it cannot, the sender makes, since a monitor in
    // use is not taken over).
    SenderSettings others = first;
    if (monitor.made()) others.personArgs = options.senderArgs;
    DeviceWatch watch(adb);
    ReverseForwards reverses(adb, options.port);
    std::vector<std::unique_ptr<TabletSlot>> slots;
    slots.push_back(std::make_unique<TabletSlot>());
    slots[0]->wanted = true;
    slots[0]->restartAtMs = nowMs();
    long long forwardCheckAtMs = nowMs() + kForwardCheckMs;
    int exitCode = -1;
    // The device states last told and the models adb names.
    DeviceStates toldStates;
    int toldLists = 0;
    OfflineWatch offline;
    std::map<std::string, std::string> models;

    while (exitCode < 0) {
        long long now = nowMs();
        for (std::size_t i = 0; i < slots.size() && exitCode < 0; ++i) {
            TabletSlot& slot = *slots[i];
            if (!slot.wanted || slot.session.running() || slot.restartAtMs < 0 || now < slot.restartAtMs) continue;
            slot.restartAtMs = -1;
            SenderSettings settings = i == 0 ? first : others;
            if (!slot.monitor.empty()) settings.personArgs = capturing(first.personArgs, slot.monitor);
            settings.port = options.port + static_cast<int>(i);
            if (!slot.session.start(settings, slot.state.encoder)) exitCode = 2;
        }
        if (exitCode >= 0) break;
        int timeout = 1000;
        const int watchDue = watch.dueInMs(now);
        if (watchDue >= 0) timeout = std::min(timeout, watchDue);
        for (const auto& slot : slots)
            if (slot->wanted && slot->restartAtMs >= 0)
                timeout = std::min(timeout, static_cast<int>(std::max(0LL, slot->restartAtMs - now)));
        timeout = std::min(timeout, static_cast<int>(std::max(0LL, forwardCheckAtMs - now)));
        std::vector<pollfd> fds = {{signalPipe[0], POLLIN, 0}, {watch.fd(), POLLIN, 0}};
        for (const auto& slot : slots) fds.push_back({slot->session.fd(), POLLIN, 0});
        poll(fds.data(), fds.size(), timeout);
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
            sayf("device %s went away", serial.c_str());
            for (std::size_t i = 0; i < slots.size(); ++i) {
                TabletSlot& slot = *slots[i];
                if (slot.serial != serial) continue;
                slot.serial.clear();
                slot.session.setTablet("");
                // The first sender waits for whichever tablet comes next;
                // another tablet's goes with its tablet.
                if (i > 0) {
                    slot.wanted = false;
                    slot.session.stop();
                }
            }
        }
        if (!cameOnline.empty()) {
            const CommandResult listed = runCommand({adb, "devices", "-l"}, 10'000);
            if (listed.finished && listed.code == 0) models = parseDeviceModels(listed.output);
        }
        // Each tablet has a slot of its own: a port on the PC (the
        // launcher's port for the first, the next ones for the others), a
        // sender and, with --virtual, a monitor.
        for (const std::string& serial : cameOnline) {
            // Its own slot again, else the first free one, else a new one.
            std::size_t free = slots.size();
            for (std::size_t i = 0; i < slots.size() && free == slots.size(); ++i)
                if (slots[i]->serial == serial) free = i;
            for (std::size_t i = 0; i < slots.size() && free == slots.size(); ++i)
                if (slots[i]->serial.empty() && (i == 0 || !slots[i]->wanted)) free = i;
            if (free == slots.size()) {
                if (slots.size() >= static_cast<std::size_t>(kMaxTablets)) {
                    sayf("a further tablet (%s) was turned away: %d are served at a time",
                         tabletName(serial, models).c_str(), kMaxTablets);
                    continue;
                }
                slots.push_back(std::make_unique<TabletSlot>());
                slots.back()->session.setLabel("sender for " + serial);
            }
            TabletSlot& slot = *slots[free];
            if (!reverses.add(serial, options.port + static_cast<int>(free))) continue;
            // With --web the tablet needs no app: its browser opens the
            // reversed port, which is its own localhost.
            if (options.web)
                sayf("device %s: open http://localhost:%d in the tablet's browser", serial.c_str(), options.port);
            slot.serial = serial;
            slot.session.setTablet(tabletName(serial, models));
            if (!slot.wanted) {
                slot.wanted = true;
                slot.state = LaunchState{};
                slot.restartAtMs = now;
                // Made once for the slot, and kept as the first tablet's is.
                if (free > 0 && monitor.made() && slot.monitor.empty()) slot.monitor = monitor.another();
            }
        }
        if (now >= forwardCheckAtMs) {
            reverses.keep();
            forwardCheckAtMs = nowMs() + kForwardCheckMs;
        }

        for (std::size_t i = 0; i < slots.size() && exitCode < 0; ++i) {
            TabletSlot& slot = *slots[i];
            if (fds[2 + i].revents != 0) slot.session.readLog(now);
            SenderEnd end;
            if (!slot.session.reap(end, now)) continue;
            if (!slot.wanted) continue;
            if (options.once && i == 0 && slot.session.tabletConnected()) {
                exitCode = end.bySignal ? 128 + end.code : end.code;
                break;
            }
            const NextStep step = afterSenderEnd(end, slot.state);
            if (step.kind == NextStep::kStop && i > 0) {
                // The first tablet's sender decides for the launcher; a
                // further tablet whose sender cannot go on (its port taken,
                // say) is left unserved without ending the others.
                sayf("tablet %s is not served: its sender ended with code %d: %s", slot.serial.c_str(), end.code,
                     slot.session.lastLine().c_str());
                slot.wanted = false;
                continue;
            }
            explain(end, step, slot.state, slot.session.lastLine());
            if (step.kind == NextStep::kStop)
                exitCode = step.stopCode;
            else
                slot.restartAtMs = step.kind == NextStep::kRestartNow ? now : now + 1000;
        }
    }

    for (const auto& slot : slots) slot->session.stop();
    watch.stop();
    reverses.removeAll(watch.online());
    monitor.remove();
    sayf("vym-launch ended (%d)", exitCode);
    return exitCode;
}

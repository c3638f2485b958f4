#include "tablet_monitor.h"

#include "app/options.h"
#include "line_log.h"
#include "platform/virtual_monitor.h"

namespace {

std::string narrow(const std::wstring& name) { return std::string(name.begin(), name.end()); }

}  // namespace

bool TabletMonitor::prepare(std::vector<std::string>& senderArgs) {
    std::size_t at = senderArgs.size();
    for (std::size_t i = 0; i + 1 < senderArgs.size(); ++i)
        if (senderArgs[i] == "--virtual") at = i;
    int width = 0, height = 0;
    // A size the sender would refuse is left to the sender, whose line says
    // so and whose exit code stops the launcher.
    if (at == senderArgs.size() || !parseVirtualSize(senderArgs[at + 1].c_str(), width, height)) return true;
    if (!virtualMonitorOutlivesItsMaker()) {
        sayf("this desktop removes the tablet's monitor with the sender that made it: each sender makes it anew");
        return true;
    }
    std::string name;
    if (!add(width, height, name)) return false;
    width_ = width;
    height_ = height;

    // The senders capture it by name; one --device of the person's would
    // otherwise be the one that counts.
    std::vector<std::string> args;
    for (std::size_t i = 0; i < senderArgs.size(); ++i) {
        if (i == at || (senderArgs[i] == "--device" && i + 1 < senderArgs.size())) {
            if (senderArgs[i] == "--device")
                sayf("--device %s is ignored: the virtual monitor is captured", senderArgs[i + 1].c_str());
            ++i;
            continue;
        }
        args.push_back(senderArgs[i]);
    }
    args.push_back("--device");
    args.push_back(name);
    senderArgs = args;
    return true;
}

bool TabletMonitor::add(int width, int height, std::string& name) {
    VirtualMonitor monitor;
    std::string reason;
    if (!addVirtualMonitor(width, height, monitor, reason)) {
        if (monitor.busyOwner != 0)
            sayf("the tablet's monitor is in use by process %d, and this desktop cannot make another (%s)",
                 monitor.busyOwner, reason.c_str());
        else
            sayf("virtual monitors are not available on this desktop (%s)", reason.c_str());
        return false;
    }
    made_ = true;
    name = narrow(monitor.name);
    if (monitor.tookOver)
        sayf("took over the tablet's monitor left by an earlier run (%s)", name.c_str());
    else
        sayf("made the tablet's monitor %s %dx%d right of the desktop", name.c_str(), width, height);
    return true;
}

std::string TabletMonitor::another() {
    std::string name;
    if (!made_ || !add(width_, height_, name)) return "";
    return name;
}

void TabletMonitor::remove() {
    if (!made_) return;
    made_ = false;
    removeVirtualMonitor();
    sayf("removed the tablet's monitor");
}

#include "reverse_forwards.h"

#include "child_process.h"
#include "line_log.h"

namespace {

// The last line adb wrote, which says why it failed ("error: device
// offline", "more than one device/emulator").
std::string lastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// A device that stops answering must not hold the launcher for long.
constexpr int kAdbCommandTimeoutMs = 10'000;

}  // namespace

bool ReverseForwards::add(const std::string& serial, int hostPort) {
    const std::string endpoint = "tcp:" + std::to_string(port_);
    const std::string host = "tcp:" + std::to_string(hostPort);
    const CommandResult r = runCommand({adb_, "-s", serial, "reverse", endpoint, host}, kAdbCommandTimeoutMs);
    if (!r.finished || r.code != 0) {
        sayf("device %s: adb reverse %s %s failed: %s", serial.c_str(), endpoint.c_str(), host.c_str(),
             !r.started    ? r.output.c_str()
             : !r.finished ? "no answer within 10 s"
                           : lastLine(r.output).c_str());
        return false;
    }
    set_[serial] = hostPort;
    if (hostPort == port_)
        sayf("device %s online: its port %d now reaches the sender", serial.c_str(), port_);
    else
        sayf("device %s online: its port %d now reaches its own sender on the PC's port %d", serial.c_str(), port_,
             hostPort);
    return true;
}

namespace {

// Whether `adb reverse --list` names the forward: lines of "SOURCE DEVICE
// HOST", such as "host-19 tcp:7777 tcp:7777".
bool listed(const std::string& list, const std::string& endpoint, const std::string& host) {
    const std::string pair = " " + endpoint + " " + host;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= pair.size() && line.compare(line.size() - pair.size(), pair.size(), pair) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

void ReverseForwards::keep() {
    const std::string endpoint = "tcp:" + std::to_string(port_);
    const std::map<std::string, int> serials = set_;
    for (const auto& [serial, hostPort] : serials) {
        const CommandResult r = runCommand({adb_, "-s", serial, "reverse", "--list"}, kAdbCommandTimeoutMs);
        // A device that does not answer now is asked again next time; one
        // that went away is forgotten by the device watch.
        if (!r.finished || r.code != 0 || listed(r.output, endpoint, "tcp:" + std::to_string(hostPort))) continue;
        sayf("device %s: its reverse forward of port %d was gone; setting it again", serial.c_str(), port_);
        set_.erase(serial);
        add(serial, hostPort);
    }
}

void ReverseForwards::removeAll(const std::set<std::string>& online) {
    const std::string endpoint = "tcp:" + std::to_string(port_);
    for (const auto& [serial, hostPort] : set_) {
        if (online.count(serial) == 0) continue;
        const CommandResult r = runCommand({adb_, "-s", serial, "reverse", "--remove", endpoint}, kAdbCommandTimeoutMs);
        if (!r.finished || r.code != 0)
            sayf("device %s: removing the reverse forward failed: %s", serial.c_str(), lastLine(r.output).c_str());
    }
    set_.clear();
}

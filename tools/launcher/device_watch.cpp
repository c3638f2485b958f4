#include "device_watch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "line_log.h"

namespace {

// Trackers in a row that end before giving a list before the watch falls
// back to asking once a second.
constexpr int kTrackerFailuresBeforePolling = 3;

}  // namespace

int DeviceWatch::dueInMs(long long nowMs) const {
    if (tracker_.pid > 0) return -1;
    const long long left = nextAtMs_ - nowMs;
    return left < 0 ? 0 : static_cast<int>(left);
}

void DeviceWatch::startTracker(long long nowMs) {
    std::string error;
    // The tracker's complaints ("daemon not running; starting now") are not
    // the person's business; its end is noticed and reported.
    if (!spawnChild({adb_, "track-devices"}, ChildOutput{true, false, true}, tracker_, error)) {
        sayf("cannot start %s track-devices: %s", adb_.c_str(), error.c_str());
        ++trackerFailures_;
        nextAtMs_ = nowMs + 1000;
        return;
    }
    fcntl(tracker_.output, F_SETFL, O_NONBLOCK);
    pending_.clear();
    trackerGaveList_ = false;
}

void DeviceWatch::trackerEnded(long long nowMs) {
    close(tracker_.output);
    waitpid(tracker_.pid, nullptr, 0);
    tracker_ = Child{};
    trackerFailures_ = trackerGaveList_ ? 0 : trackerFailures_ + 1;
    if (trackerFailures_ >= kTrackerFailuresBeforePolling) {
        sayf("adb track-devices keeps failing; asking adb devices once a second instead");
        polling_ = true;
    } else {
        sayf("adb track-devices ended (adb server gone?); watching again in 1 s");
    }
    nextAtMs_ = nowMs + 1000;
}

void DeviceWatch::apply(const DeviceStates& states, std::set<std::string>& cameOnline,
                        std::set<std::string>& wentAway) {
    states_ = states;
    ++lists_;
    std::set<std::string> now;
    for (const auto& [serial, state] : states)
        if (state == "device") now.insert(serial);
    for (const std::string& serial : now)
        if (online_.count(serial) == 0) cameOnline.insert(serial);
    for (const std::string& serial : online_)
        if (now.count(serial) == 0) wentAway.insert(serial);
    online_ = now;
}

void DeviceWatch::step(long long nowMs, std::set<std::string>& cameOnline, std::set<std::string>& wentAway) {
    if (tracker_.pid > 0) {
        const bool open = readAvailable(tracker_.output, pending_);
        DeviceStates states;
        bool broken = false;
        while (takeTrackedList(pending_, states, broken)) {
            trackerGaveList_ = true;
            apply(states, cameOnline, wentAway);
        }
        if (!open || broken) {
            if (broken) kill(tracker_.pid, SIGTERM);
            trackerEnded(nowMs);
            // Whatever the server knew is gone with it; the next list says
            // again what is online.
            apply(DeviceStates{}, cameOnline, wentAway);
        }
        return;
    }
    if (nowMs < nextAtMs_) return;
    if (!polling_) {
        startTracker(nowMs);
        return;
    }
    const CommandResult listed = runCommand({adb_, "devices"}, 10'000);
    apply(listed.finished && listed.code == 0 ? parseDeviceLines(listed.output) : DeviceStates{}, cameOnline, wentAway);
    nextAtMs_ = nowMs + 1000;
}

void DeviceWatch::stop() {
    if (tracker_.pid <= 0) return;
    close(tracker_.output);
    stopChild(tracker_.pid, 2000);
    tracker_ = Child{};
}

// Which devices the adb server has online, as it changes. Follows
// `adb track-devices`; where tracking keeps failing (an adb that cannot
// track, or a server that will not stay up) asks `adb devices` once a second
// instead. A tracker that ends is started again a second later, which also
// starts the adb server again when it was killed.
#pragma once

#include <set>
#include <string>

#include "child_process.h"
#include "device_list.h"

class DeviceWatch {
public:
    explicit DeviceWatch(std::string adb) : adb_(std::move(adb)) {}
    ~DeviceWatch() { stop(); }
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // The descriptor to wait on, or -1 while there is none.
    int fd() const { return tracker_.output; }
    // Milliseconds until `step` wants to run again (for poll's time-out).
    int dueInMs(long long nowMs) const;
    // Reads the tracker, restarts it or polls as due. Fills `cameOnline` and
    // `wentAway` with the serials whose state changed since the last call.
    void step(long long nowMs, std::set<std::string>& cameOnline, std::set<std::string>& wentAway);
    const std::set<std::string>& online() const { return online_; }
    // Every device the server lists, in whatever state, and how many lists
    // have come since the start.
    const DeviceStates& states() const { return states_; }
    int lists() const { return lists_; }
    void stop();

private:
    void startTracker(long long nowMs);
    void trackerEnded(long long nowMs);
    void apply(const DeviceStates& states, std::set<std::string>& cameOnline, std::set<std::string>& wentAway);

    std::string adb_;
    Child tracker_;
    std::string pending_;
    bool trackerGaveList_ = false;
    int trackerFailures_ = 0;  // trackers in a row that ended before their first list
    bool polling_ = false;
    long long nextAtMs_ = 0;  // next tracker start or poll
    std::set<std::string> online_;
    DeviceStates states_;
    int lists_ = 0;
};

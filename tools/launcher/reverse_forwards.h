// The reverse forwards the launcher has set up: the device's tcp:PORT to a
// port of the PC's 127.0.0.1, one per device that came online (the same
// port for the first tablet, the next ones for the others, each of which
// has a sender of its own). They go
// with the device's connection on their own; the launcher removes the ones
// still there when it ends. One that disappears while the device stays (a
// `adb reverse --remove-all`, another tool) is set again when `keep` next
// looks.
#pragma once

#include <map>
#include <set>
#include <string>

class ReverseForwards {
public:
    ReverseForwards(std::string adb, int port) : adb_(std::move(adb)), port_(port) {}
    // `adb -s SERIAL reverse tcp:PORT tcp:HOSTPORT`; a failure is one line,
    // and is tried again when the device next comes online.
    bool add(const std::string& serial, int hostPort);
    void forget(const std::string& serial) { set_.erase(serial); }
    // Asks each device with a forward of ours for its list (`adb reverse
    // --list`) and sets the forward again where it is missing.
    void keep();
    // Removes the forward from each device in `online` that has one.
    void removeAll(const std::set<std::string>& online);

private:
    std::string adb_;
    int port_;
    std::map<std::string, int> set_;  // serial -> the PC's port
};

// What the launcher tells the person about the tablets, each state in one
// plain line: the adb server's device states, the tablet's name, and a
// short status from the sender's statistics.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "device_list.h"

// The lines for the states that changed from `before` to `now` (adb's
// "unauthorized" and "offline"; "device" is told where its forward is
// set; "offline" by OfflineWatch). `firstList` is the first list since the start: with no device in it
// the person is told how to get one there, once.
std::vector<std::string> deviceStateLines(const DeviceStates& before, const DeviceStates& now, bool firstList);

// adb lists a device it is connecting to as offline for a moment; one that
// stays offline for 3 s is told, once until its state changes.
class OfflineWatch {
public:
    std::vector<std::string> step(const DeviceStates& now, long long nowMs);

private:
    std::map<std::string, long long> sinceMs_;
    std::map<std::string, bool> told_;
};

// The models of `adb devices -l` ("SERIAL device product:x model:Pixel_7
// device:y ..."), by serial; a device that names none is left out.
std::map<std::string, std::string> parseDeviceModels(const std::string& listing);

// "SERIAL (model)", or the serial alone when the model is not known.
std::string tabletName(const std::string& serial, const std::map<std::string, std::string>& models);

// The sender's statistics line ("sent 60.0 pictures/s, 0.81 Mbit/s; prepare
// avg 1.2 max ...; encoder latency avg 3.0 max ...; ..."), as far as the
// person's status needs it. The delay is the PC's part: preparing the
// picture and the encoder's latency.
struct StreamStatus {
    double picturesPerSecond = 0;
    double megabitsPerSecond = 0;
    double delayMs = 0;
};
bool parseStatistics(const std::string& line, StreamStatus& out);
std::string statusLine(const std::string& tablet, const StreamStatus& status);

// When a status line is shown: the first of a connection, then at most once
// a minute, and at once when the picture rate moved by more than a quarter
// (and by more than 5 pictures/s) from the one last shown.
class StatusPacer {
public:
    void reset() { shownAtMs_ = -1; }
    bool due(const StreamStatus& status, long long nowMs);

private:
    long long shownAtMs_ = -1;
    double shownRate_ = 0;
};

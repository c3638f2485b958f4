#include "tablet_lines.h"

#include <cmath>
#include <cstdio>

std::vector<std::string> deviceStateLines(const DeviceStates& before, const DeviceStates& now, bool firstList) {
    std::vector<std::string> lines;
    if (firstList && now.empty()) lines.push_back("no tablet yet: plug one in with USB debugging on");
    for (const auto& [serial, state] : now) {
        const auto was = before.find(serial);
        if (was != before.end() && was->second == state) continue;
        if (state == "unauthorized")
            lines.push_back("tablet " + serial + " is not authorised: accept the prompt on its screen");
    }
    return lines;
}

std::vector<std::string> OfflineWatch::step(const DeviceStates& now, long long nowMs) {
    std::vector<std::string> lines;
    for (auto it = sinceMs_.begin(); it != sinceMs_.end();) {
        const auto state = now.find(it->first);
        if (state == now.end() || state->second != "offline") {
            told_.erase(it->first);
            it = sinceMs_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [serial, state] : now) {
        if (state != "offline") continue;
        const long long since = sinceMs_.emplace(serial, nowMs).first->second;
        if (nowMs - since >= 3000 && !told_[serial]) {
            told_[serial] = true;
            lines.push_back("tablet " + serial + " is offline: unplug it and plug it in again if it stays so");
        }
    }
    return lines;
}

std::map<std::string, std::string> parseDeviceModels(const std::string& listing) {
    std::map<std::string, std::string> models;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        const std::size_t gap = line.find_first_of(" \t");
        const std::size_t model = line.find(" model:");
        if (gap == std::string::npos || gap == 0 || model == std::string::npos) continue;
        const std::size_t from = model + 7;
        const std::size_t to = line.find_first_of(" \t\r", from);
        std::string name = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // adb writes the model's spaces as underscores.
        for (char& ch : name)
            if (ch == '_') ch = ' ';
        if (!name.empty()) models[line.substr(0, gap)] = name;
    }
    return models;
}

std::string tabletName(const std::string& serial, const std::map<std::string, std::string>& models) {
    const auto model = models.find(serial);
    return model == models.end() ? serial : serial + " (" + model->second + ")";
}

bool parseStatistics(const std::string& line, StreamStatus& out) {
    StreamStatus s;
    double prepareMax = 0, latencyMax = 0, prepare = 0, latency = 0;
    if (std::sscanf(line.c_str(),
                    "sent %lf pictures/s, %lf Mbit/s; prepare avg %lf max %lf ms; encoder latency avg %lf max %lf ms",
                    &s.picturesPerSecond, &s.megabitsPerSecond, &prepare, &prepareMax, &latency, &latencyMax) != 6)
        return false;
    s.delayMs = prepare + latency;
    out = s;
    return true;
}

std::string statusLine(const std::string& tablet, const StreamStatus& status) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s: %.0f pictures/s, %.1f Mbit/s, delay %.0f ms", tablet.c_str(),
                  status.picturesPerSecond, status.megabitsPerSecond, status.delayMs);
    return text;
}

bool StatusPacer::due(const StreamStatus& status, long long nowMs) {
    const double moved = std::fabs(status.picturesPerSecond - shownRate_);
    const bool changed = moved > 5 && moved > shownRate_ / 4;
    if (shownAtMs_ >= 0 && nowMs - shownAtMs_ < 60'000 && !changed) return false;
    shownAtMs_ = nowMs;
    shownRate_ = status.picturesPerSecond;
    return true;
}

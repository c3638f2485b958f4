#include "platform/linux/x11/x_gpu_vendor.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::x {

namespace {

// "card0", "card1", ... but not the connector entries ("card0-HDMI-A-1").
bool isCardEntry(const char* name) {
    if (std::strncmp(name, "card", 4) != 0 || name[4] == '\0') return false;
    for (const char* p = name + 4; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

UINT vendorOf(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return 0;
    char text[32] = {};
    bool read = std::fgets(text, sizeof(text), file) != nullptr;
    std::fclose(file);
    if (!read) return 0;
    return static_cast<UINT>(std::strtoul(text, nullptr, 16)) & 0xFFFF;
}

}  // namespace

UINT gpuVendorId() {
    DIR* dir = opendir("/sys/class/drm");
    if (dir == nullptr) return 0;
    std::string best;
    while (dirent* entry = readdir(dir)) {
        if (!isCardEntry(entry->d_name)) continue;
        // The lowest-numbered card is the one the display server opened first.
        std::string name = entry->d_name;
        if (best.empty() || name.size() < best.size() || (name.size() == best.size() && name < best)) best = name;
    }
    closedir(dir);
    if (best.empty()) return 0;
    return vendorOf("/sys/class/drm/" + best + "/device/vendor");
}

}  // namespace platform::x

/*
 * Has the X server open its rendering device through DRI3, then uses that descriptor's device
 * number to find and parse a vendor file in sysfs; a missing reply, descriptor or file gives 0.
 */
#include "platform/linux/x11/x_gpu_vendor.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <xcb/dri3.h>

#include <cstdio>
#include <cstdlib>

namespace platform::x {

UINT vendorOfDevice(dev_t device, const std::string& sysRoot) {
    std::string path =
        sysRoot + "/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/device/vendor";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return 0;
    char text[32] = {};
    bool read = std::fgets(text, sizeof(text), file) != nullptr;
    std::fclose(file);
    if (!read) return 0;
    // Base 16 accepts a 0x prefix, so "0x10de" gives 0x10DE; text without digits gives 0.
    return static_cast<UINT>(std::strtoul(text, nullptr, 16)) & 0xFFFF;
}

UINT gpuVendorId(Connection& connection) {
    if (!connection.hasDri3 || connection.broken()) return 0;
    xcb_connection_t* c = connection.get();
    auto* reply = connection.await<xcb_dri3_open_reply_t>(xcb_dri3_open(c, connection.root(), 0));
    if (reply == nullptr) return 0;
    UINT vendor = 0;
    if (reply->nfd >= 1) {
        int* fds = xcb_dri3_open_reply_fds(c, reply);
        struct stat info {};
        if (fstat(fds[0], &info) == 0 && S_ISCHR(info.st_mode)) vendor = vendorOfDevice(info.st_rdev);
        // Freeing the reply does not close the descriptors received with it, and fds points into
        // the reply, so they are closed first.
        for (int i = 0; i < reply->nfd; ++i) close(fds[i]);
    }
    std::free(reply);
    return vendor;
}

}  // namespace platform::x

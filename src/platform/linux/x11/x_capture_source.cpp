#include "platform/linux/x11/x_capture_source.h"

#include <cstdio>

#include "platform/linux/d3d/wide_name.h"
#include "platform/linux/x11/dxgi_x_output.h"
#include "platform/linux/x11/x_cursor_source.h"
#include "platform/linux/x11/x_gpu_vendor.h"
#include "platform/linux/x11/x_monitors.h"
#include "platform/linux/x11/x_pointer_injector.h"
#include "platform/linux/x11/x_virtual_monitor.h"

namespace platform::x {

bool XCaptureSource::outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) {
    bool silent = false;
    std::shared_ptr<Connection> connection = Connection::open(&silent);
    if (connection == nullptr) {
        // Without this the start would end with the monitor not found, as
        // if there were none of that name.
        if (silent) {
            std::fprintf(stderr, "the X display %s does not answer\n", displayName().c_str());
            std::fflush(stderr);
        }
        return false;
    }
    adapterDescription = L"X display " + dxgi::wideName(displayName());
    vendorId = gpuVendorId(*connection);
    for (const Monitor& monitor : activeMonitors(*connection)) out.push_back(new dxgi::XOutput(connection, monitor));
    return true;
}

cursor::Source& XCaptureSource::pointer() { return serverCursor(); }

bool XCaptureSource::addVirtualMonitor(int width, int height, VirtualMonitor& made, std::string& reason) {
    std::shared_ptr<Connection> connection = Connection::open();
    if (connection == nullptr) {
        reason = "no X display can be reached";
        return false;
    }
    int slot = 0;
    if (!x::addVirtualMonitor(*connection, width, height, made, slot, reason)) return false;
    slots_.push_back(slot);
    return true;
}

std::string XCaptureSource::describeVirtualMonitors() {
    std::shared_ptr<Connection> connection = Connection::open();
    if (connection == nullptr) return "cannot be made: no X display can be reached";
    return x::describeVirtualMonitors(*connection);
}

void XCaptureSource::removeVirtualMonitor() {
    if (slots_.empty()) return;
    if (std::shared_ptr<Connection> connection = Connection::open())
        for (int slot : slots_) x::removeVirtualMonitor(*connection, slot);
    slots_.clear();
}

std::unique_ptr<PointerInjector> XCaptureSource::pointerInjector(std::string& reason) {
    return openXPointerInjector(reason);
}

}  // namespace platform::x

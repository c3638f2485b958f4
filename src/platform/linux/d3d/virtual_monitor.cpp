// The tablet's monitor, made by whichever desktop the capture source is.
#include "platform/virtual_monitor.h"

#include "platform/linux/d3d/capture_source.h"

namespace platform::dxgi {

bool CaptureSource::addVirtualMonitor(int, int, VirtualMonitor&, std::string& reason) {
    reason = "this desktop offers no way to make a monitor";
    return false;
}

}  // namespace platform::dxgi

namespace {

// Only a process that made one has a monitor to take down; the others must
// not choose a capture source for it.
bool made = false;

}  // namespace

bool addVirtualMonitor(int width, int height, VirtualMonitor& monitor, std::string& reason) {
    if (!platform::dxgi::captureSource().addVirtualMonitor(width, height, monitor, reason)) return false;
    made = true;
    return true;
}

void removeVirtualMonitor() {
    if (!made) return;
    made = false;
    platform::dxgi::captureSource().removeVirtualMonitor();
}

bool virtualMonitorOutlivesItsMaker() { return platform::dxgi::captureSource().virtualMonitorOutlivesItsMaker(); }

std::string describeVirtualMonitors() { return platform::dxgi::captureSource().describeVirtualMonitors(); }

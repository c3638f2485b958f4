// The X server named by DISPLAY as a capture source: one adapter for the
// display, one output per active RandR monitor, the XFixes pointer.
#pragma once

#include <vector>

#include "platform/linux/d3d/capture_source.h"

namespace platform::x {

class XCaptureSource final : public dxgi::CaptureSource {
public:
    bool outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) override;
    cursor::Source& pointer() override;
    bool addVirtualMonitor(int width, int height, VirtualMonitor& made, std::string& reason) override;
    bool virtualMonitorOutlivesItsMaker() const override { return true; }
    std::string describeVirtualMonitors() override;
    void removeVirtualMonitor() override;
    std::unique_ptr<PointerInjector> pointerInjector(std::string& reason) override;

private:
    std::vector<int> slots_;  // of the tablets' monitors this process has
};

}  // namespace platform::x

// A wlroots compositor as a capture source: one adapter for the compositor,
// one output per wl_output, copied through the screen-copy protocol. The
// compositor draws the pointer into every frame, so the pointer calls see
// it hidden and nothing draws it a second time.
#pragma once

#include <memory>
#include <vector>

#include "platform/linux/d3d/capture_source.h"
#include "platform/linux/wayland/sway_virtual_output.h"

namespace platform::wl {

class ScreencopySource final : public dxgi::CaptureSource, private cursor::Source {
public:
    bool outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) override;
    cursor::Source& pointer() override { return *this; }
    bool addVirtualMonitor(int width, int height, VirtualMonitor& made, std::string& reason) override;
    bool virtualMonitorOutlivesItsMaker() const override { return true; }
    std::string describeVirtualMonitors() override;
    void removeVirtualMonitor() override;
    std::unique_ptr<PointerInjector> pointerInjector(std::string& reason) override;

private:
    bool current(POINT& position, bool& showing, std::uint32_t& serial) override;
    bool image(std::uint32_t serial, cursor::Image& out) override;

    // One per tablet's monitor this process made (a launcher makes several).
    std::vector<std::unique_ptr<SwayVirtualOutput>> virtual_;
};

// What WAYLAND_DISPLAY leads to.
enum class Compositor {
    none,        // nothing is there
    silent,      // a compositor is there but does not answer
    screencopy,  // a compositor that copies its outputs for clients (wlroots)
    other,       // one that shares its screen only through the desktop portal
};
Compositor probeCompositor();

}  // namespace platform::wl

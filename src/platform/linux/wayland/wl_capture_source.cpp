#include "platform/linux/wayland/wl_capture_source.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/linux/d3d/wide_name.h"
#include "platform/linux/wayland/dxgi_wl_output.h"
#include "platform/linux/wayland/wl_connection.h"
#include "platform/linux/wayland/wl_pointer_injector.h"
#include "platform/virtual_monitor.h"

namespace platform::wl {

bool ScreencopySource::outputs(std::wstring& adapterDescription, UINT& vendorId, std::vector<IDXGIOutput1*>& out) {
    bool silent = false;
    std::shared_ptr<Connection> connection = Connection::open(&silent);
    if (silent) {
        // Without this the start would end with the monitor not found, as if
        // there were none of that name.
        std::fprintf(stderr, "the Wayland compositor %s does not answer\n", compositorName().c_str());
        std::fflush(stderr);
    }
    if (connection == nullptr || connection->screencopy() == nullptr) return false;
    adapterDescription = L"Wayland compositor " + dxgi::wideName(compositorName()) + L" (screencopy)";
    // The compositor does not say which GPU it renders with.
    vendorId = 0;
    // Tablets' monitors are listed by the names they are chosen by, this
    // process's and those other running processes hold.
    const std::map<std::string, std::wstring> tablets = tabletOutputs();
    for (const auto& output : connection->outputs()) {
        if (output->gone || !output->described) continue;
        // A parked tablet's monitor is no monitor to anyone.
        if (output->x == kParkedX && output->y == kParkedY) continue;
        const auto tablet = tablets.find(output->name);
        out.push_back(new dxgi::WlOutput(connection, *output, tablet != tablets.end() ? tablet->second : L""));
    }
    return true;
}

bool ScreencopySource::addVirtualMonitor(int width, int height, VirtualMonitor& made, std::string& reason) {
    auto output = std::make_unique<SwayVirtualOutput>();
    if (!output->add(width, height, made, reason)) return false;
    virtual_.push_back(std::move(output));
    return true;
}

void ScreencopySource::removeVirtualMonitor() {
    for (auto& output : virtual_) output->remove();
    virtual_.clear();
}

std::string ScreencopySource::describeVirtualMonitors() {
    const char* sway = std::getenv("SWAYSOCK");
    if (sway == nullptr || *sway == '\0')
        return "cannot be made: this Wayland compositor takes no commands to make one (sway does, through SWAYSOCK)";
    return "can be made: sway makes a headless output beside its others";
}

bool ScreencopySource::current(POINT& position, bool& showing, std::uint32_t& serial) {
    position = POINT{0, 0};
    showing = false;
    serial = 1;
    return true;
}

bool ScreencopySource::image(std::uint32_t, cursor::Image&) { return false; }

Compositor probeCompositor() {
    bool silent = false;
    std::shared_ptr<Connection> connection = Connection::open(&silent);
    if (connection == nullptr) return silent ? Compositor::silent : Compositor::none;
    return connection->screencopy() != nullptr ? Compositor::screencopy : Compositor::other;
}

std::unique_ptr<PointerInjector> ScreencopySource::pointerInjector(std::string& reason) {
    return openWlPointerInjector(reason);
}

}  // namespace platform::wl

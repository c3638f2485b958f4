#include "platform/linux/wayland/dxgi_wl_output.h"

#include "platform/faults.h"
#include "platform/linux/d3d/capture_calls.h"
#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/d3d/wide_name.h"
#include "platform/linux/wayland/dxgi_wl_duplication.h"
#include "platform/linux/wayland/wl_transform.h"

namespace platform::dxgi {

// Where the output lies on the desktop, as the person sees it: a turned
// output's mode is the monitor's own, across.
RECT placeOf(const wl::Output& output) {
    int width = 0, height = 0;
    wl::uprightSize(output.transform, output.width, output.height, width, height);
    return RECT{output.x, output.y, output.x + width, output.y + height};
}

WlOutput::WlOutput(std::shared_ptr<wl::Connection> connection, const wl::Output& output, std::wstring listedName)
    : connection_(std::move(connection)),
      name_(wideName(output.name)),
      listedName_(listedName.empty() ? name_ : std::move(listedName)),
      rect_(placeOf(output)) {}

HRESULT WlOutput::GetDesc(DXGI_OUTPUT_DESC* desc) {
    if (desc == nullptr) return E_INVALIDARG;
    if (HRESULT hr = faults::hit("IDXGIOutput::GetDesc")) return hr;
    // A compositor that went away and came back is asked on a new connection.
    if (connection_->broken()) {
        if (std::shared_ptr<wl::Connection> again = wl::Connection::open()) connection_ = std::move(again);
    }
    const wl::Output* now = connection_->roundtrip() ? connection_->find(name_) : nullptr;
    if (now != nullptr) rect_ = placeOf(*now);
    describeOutput(*desc, listedName_, rect_);
    return now != nullptr ? S_OK : DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
}

HRESULT WlOutput::DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) {
    if (HRESULT hr = checkDuplicateOutput(device, duplication)) return hr;
    // A connection of its own: the duplication waits on its socket, and its
    // events must not be read by anyone else.
    return WlDuplication::create(name_, duplication);
}

}  // namespace platform::dxgi

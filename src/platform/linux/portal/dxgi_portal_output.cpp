#include "platform/linux/portal/dxgi_portal_output.h"

#include "platform/faults.h"
#include "platform/linux/d3d/capture_calls.h"
#include "platform/linux/d3d/capture_descriptions.h"

namespace platform::dxgi {

namespace {

RECT rectOf(const portal::Stream& s) { return RECT{s.x, s.y, s.x + s.width, s.y + s.height}; }

}  // namespace

std::wstring portalOutputName(std::size_t index) { return L"PORTAL-" + std::to_wstring(index + 1); }

PortalOutput::PortalOutput(portal::PortalSource& source, std::size_t index, const portal::Stream& stream,
                           std::wstring name)
    : source_(source), index_(index), name_(std::move(name)), rect_(rectOf(stream)) {}

HRESULT PortalOutput::GetDesc(DXGI_OUTPUT_DESC* desc) {
    if (desc == nullptr) return E_INVALIDARG;
    if (HRESULT hr = faults::hit("IDXGIOutput::GetDesc")) return hr;
    portal::Stream now;
    bool found = source_.stream(index_, now);
    if (found) rect_ = rectOf(now);
    describeOutput(*desc, name_, rect_);
    return found ? S_OK : DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
}

HRESULT PortalOutput::DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) {
    if (HRESULT hr = checkDuplicateOutput(device, duplication)) return hr;
    return source_.duplicate(index_, duplication);
}

}  // namespace platform::dxgi

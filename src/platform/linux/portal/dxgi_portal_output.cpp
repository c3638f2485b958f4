#include "platform/linux/portal/dxgi_portal_output.h"

#include "platform/d3d11.h"
#include "platform/faults.h"

namespace platform::dxgi {

namespace {

RECT rectOf(const portal::Stream& s) { return RECT{s.x, s.y, s.x + s.width, s.y + s.height}; }

}  // namespace

std::wstring portalOutputName(std::size_t index) { return L"PORTAL-" + std::to_wstring(index + 1); }

PortalOutput::PortalOutput(portal::PortalSource& source, std::size_t index, const portal::Stream& stream)
    : source_(source), index_(index), rect_(rectOf(stream)) {}

HRESULT PortalOutput::GetDesc(DXGI_OUTPUT_DESC* desc) {
    if (desc == nullptr) return E_INVALIDARG;
    if (HRESULT hr = faults::hit("IDXGIOutput::GetDesc")) return hr;
    portal::Stream now;
    bool found = source_.stream(index_, now);
    if (found) rect_ = rectOf(now);
    *desc = DXGI_OUTPUT_DESC{};
    copyName(desc->DeviceName, portalOutputName(index_));
    desc->DesktopCoordinates = rect_;
    desc->AttachedToDesktop = TRUE;
    desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    return found ? S_OK : DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
}

HRESULT PortalOutput::DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) {
    if (duplication == nullptr) return E_INVALIDARG;
    *duplication = nullptr;
    if (HRESULT hr = faults::hit("IDXGIOutput1::DuplicateOutput")) return hr;
    if (device == nullptr) return E_INVALIDARG;
    ID3D11Device* d3d = nullptr;
    if (FAILED(device->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&d3d)))) return E_INVALIDARG;
    d3d->Release();
    return source_.duplicate(index_, duplication);
}

}  // namespace platform::dxgi

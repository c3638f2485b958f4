#include "platform/linux/d3d/capture_calls.h"

#include "platform/d3d11.h"
#include "platform/faults.h"

namespace platform::dxgi {

HRESULT checkDuplicateOutput(IUnknown* device, IDXGIOutputDuplication** duplication) {
    if (duplication == nullptr) return E_INVALIDARG;
    *duplication = nullptr;
    if (HRESULT hr = faults::hit("IDXGIOutput1::DuplicateOutput")) return hr;
    if (device == nullptr) return E_INVALIDARG;
    ID3D11Device* d3d = nullptr;
    if (FAILED(device->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&d3d)))) return E_INVALIDARG;
    d3d->Release();
    return S_OK;
}

}  // namespace platform::dxgi

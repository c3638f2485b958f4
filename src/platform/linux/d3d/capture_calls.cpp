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

HRESULT checkAcquireNextFrame(DXGI_OUTDUPL_FRAME_INFO* frameInfo, IDXGIResource** desktopResource, bool holding) {
    if (frameInfo != nullptr) *frameInfo = DXGI_OUTDUPL_FRAME_INFO{};
    if (desktopResource != nullptr) *desktopResource = nullptr;
    if (frameInfo == nullptr || desktopResource == nullptr) return E_INVALIDARG;
    if (HRESULT hr = faults::hit("IDXGIOutputDuplication::AcquireNextFrame")) return hr;
    if (holding) return DXGI_ERROR_INVALID_CALL;
    return S_OK;
}

HRESULT releaseFrame(bool& holding, bool lost) {
    if (HRESULT hr = faults::hit("IDXGIOutputDuplication::ReleaseFrame")) return hr;
    if (!holding) return DXGI_ERROR_INVALID_CALL;
    holding = false;
    return lost ? DXGI_ERROR_ACCESS_LOST : S_OK;
}

HRESULT answerObject(IDXGIObject* self, REFIID riid, void** object) {
    if (riid != IID_IDXGIObject) return E_NOINTERFACE;
    *object = self;
    self->AddRef();
    return S_OK;
}

}  // namespace platform::dxgi

#include "platform/linux/d3d/duplication_base.h"

#include "platform/faults.h"

namespace platform::dxgi {

HRESULT DuplicationBase::ReleaseFrame() {
    if (HRESULT hr = faults::hit("IDXGIOutputDuplication::ReleaseFrame")) return hr;
    if (!holding_) return DXGI_ERROR_INVALID_CALL;
    holding_ = false;
    return lost_ ? DXGI_ERROR_ACCESS_LOST : S_OK;
}

HRESULT DuplicationBase::queryExtra(REFIID riid, void** object) {
    if (riid != IID_IDXGIObject) return E_NOINTERFACE;
    *object = static_cast<IDXGIObject*>(this);
    AddRef();
    return S_OK;
}

HRESULT DuplicationBase::beginAcquire(DXGI_OUTDUPL_FRAME_INFO* frameInfo, IDXGIResource** desktopResource) {
    if (frameInfo != nullptr) *frameInfo = DXGI_OUTDUPL_FRAME_INFO{};
    if (desktopResource != nullptr) *desktopResource = nullptr;
    if (frameInfo == nullptr || desktopResource == nullptr) return E_INVALIDARG;
    if (HRESULT hr = faults::hit("IDXGIOutputDuplication::AcquireNextFrame")) return hr;
    if (holding_) return DXGI_ERROR_INVALID_CALL;
    return S_OK;
}

HRESULT DuplicationBase::handOut(d3d::Texture* frame, IDXGIResource** desktopResource) {
    holding_ = true;
    frame->AddRef();
    *desktopResource = static_cast<IDXGIResource*>(frame);
    return S_OK;
}

HRESULT keepIfStarted(IDXGIOutputDuplication* made, HRESULT started, IDXGIOutputDuplication** out) {
    if (FAILED(started)) {
        made->Release();
        return started;
    }
    *out = made;
    return S_OK;
}

}  // namespace platform::dxgi

// IDXGISurface1::GetDC and ReleaseDC: the device context the pointer is
// drawn through (gdi_device_context.h), and the record of what it drew.
#include "platform/faults.h"
#include "platform/linux/d3d/texture.h"

namespace platform::d3d {

HRESULT Texture::GetDC(BOOL discard, HDC* dc) {
    if (dc == nullptr) return E_INVALIDARG;
    *dc = nullptr;
    if (HRESULT hr = faults::hit("IDXGISurface1::GetDC")) return hr;
    if ((desc_.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) == 0 || dcOut_) return DXGI_ERROR_INVALID_CALL;
    beforeWrite();
    // What is drawn through the context is recorded at ReleaseDC, from the
    // rows the drawing says it wrote.
    dc_ = GdiDeviceContext{memory_, static_cast<int>(desc_.Width), static_cast<int>(desc_.Height), pitch_};
    dc_.wholeSurface = discard != FALSE;
    dcOut_ = true;
    *dc = &dc_;
    return S_OK;
}

HRESULT Texture::ReleaseDC(RECT*) {
    if (!dcOut_) return DXGI_ERROR_INVALID_CALL;
    const RECT drawn{dc_.drawnLeft, dc_.drawnTop, dc_.drawnRight, dc_.drawnBottom};
    if (dc_.wholeSurface)
        noteWritten(rows(0, desc_.Height));
    else if (!isEmpty(drawn))
        noteWritten(areaOf(drawn));
    dcOut_ = false;
    dc_ = GdiDeviceContext{};
    return S_OK;
}

}  // namespace platform::d3d

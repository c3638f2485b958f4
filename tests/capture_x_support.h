// What the capture tests on a real X server share: running initCapture
// against the server, and taking frames from the sender's duplication the
// way the streaming loop does (copy into desktopTexture, release at once).
#pragma once

#include <string>
#include <vector>

#include "app/sender.h"
#include "platform/linux/d3d/texture.h"
#include "test_support.h"

// Runs initCapture for `device` and returns its log lines.
inline std::vector<std::string> initCaptureLines(Sender& sender, const wchar_t* device, bool list, bool& ok) {
    sender.options.device = device;
    sender.options.list = list;
    StderrCapture capture;
    ok = sender.initCapture();
    return capture.lines();
}

// One AcquireNextFrame; on success the frame is copied into desktopTexture
// and released.
inline HRESULT acquireFrame(Sender& sender, UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO& info) {
    CP<IDXGIResource> resource;
    HRESULT hr = sender.duplication->AcquireNextFrame(timeoutMs, &info, resource.put());
    if (FAILED(hr)) return hr;
    CP<ID3D11Texture2D> frame;
    if (SUCCEEDED(resource->QueryInterface(IID_ID3D11Texture2D, frame.putVoid())))
        sender.d3dContext->CopyResource(sender.desktopTexture.get(), frame.get());
    sender.duplication->ReleaseFrame();
    return hr;
}

// The colour of a pixel, 0xRRGGBB. The alpha byte of a captured image is
// whatever the X server holds, so it is left out.
inline std::uint32_t rgbAt(ID3D11Texture2D* texture, int x, int y) {
    platform::d3d::Texture* t = platform::d3d::textureFrom(texture);
    return reinterpret_cast<const std::uint32_t*>(t->row(static_cast<UINT>(y)))[x] & 0x00FFFFFFu;
}

// Frames until `done` holds or `limit` acquisitions have passed; the
// status of the last one.
template <typename Done>
HRESULT acquireUntil(Sender& sender, Done done, int limit = 20) {
    HRESULT hr = DXGI_ERROR_WAIT_TIMEOUT;
    for (int i = 0; i < limit; ++i) {
        DXGI_OUTDUPL_FRAME_INFO info{};
        hr = acquireFrame(sender, 250, info);
        if (done(hr, info)) return hr;
        if (FAILED(hr) && hr != DXGI_ERROR_WAIT_TIMEOUT) return hr;
    }
    return hr;
}

#include "platform/linux/d3d/capture_calls.h"

#include <time.h>

#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/linux/d3d/dxgi_tree.h"

namespace platform::dxgi {

void describeOutput(DXGI_OUTPUT_DESC& desc, const std::wstring& name, const RECT& place) {
    desc = DXGI_OUTPUT_DESC{};
    copyName(desc.DeviceName, name);
    desc.DesktopCoordinates = place;
    desc.AttachedToDesktop = TRUE;
    desc.Rotation = DXGI_MODE_ROTATION_IDENTITY;
}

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

D3D11_TEXTURE2D_DESC frameTextureDesc(int width, int height) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    return desc;
}

void describeDuplication(DXGI_OUTDUPL_DESC* desc, int width, int height, UINT refreshHz) {
    if (desc == nullptr) return;
    *desc = DXGI_OUTDUPL_DESC{};
    desc->ModeDesc.Width = static_cast<UINT>(width);
    desc->ModeDesc.Height = static_cast<UINT>(height);
    desc->ModeDesc.RefreshRate = DXGI_RATIONAL{refreshHz, 1};
    desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    desc->DesktopImageInSystemMemory = FALSE;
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

std::wstring wideName(std::string_view utf8) {
    std::wstring wide(utf8.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return wide;
}

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

std::int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace platform::dxgi

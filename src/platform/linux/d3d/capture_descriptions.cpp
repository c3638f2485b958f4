#include "platform/linux/d3d/capture_descriptions.h"

#include "platform/linux/d3d/dxgi_tree.h"

namespace platform::dxgi {

void describeOutput(DXGI_OUTPUT_DESC& desc, const std::wstring& name, const RECT& place) {
    desc = DXGI_OUTPUT_DESC{};
    copyName(desc.DeviceName, name);
    desc.DesktopCoordinates = place;
    desc.AttachedToDesktop = TRUE;
    desc.Rotation = DXGI_MODE_ROTATION_IDENTITY;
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

void describeDuplication(DXGI_OUTDUPL_DESC* desc, int width, int height) {
    if (desc == nullptr) return;
    *desc = DXGI_OUTDUPL_DESC{};
    desc->ModeDesc.Width = static_cast<UINT>(width);
    desc->ModeDesc.Height = static_cast<UINT>(height);
    desc->ModeDesc.RefreshRate = DXGI_RATIONAL{kRefreshHz, 1};
    desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    desc->DesktopImageInSystemMemory = FALSE;
}

}  // namespace platform::dxgi

#include "convert/nv12_descriptions.h"

D3D11_TEXTURE2D_DESC nv12TextureDesc(int width, int height, D3D11_USAGE usage, UINT bindFlags, UINT cpuAccess) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc = DXGI_SAMPLE_DESC{1, 0};
    desc.Usage = usage;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = cpuAccess;
    desc.MiscFlags = 0;
    return desc;
}

D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inputViewDesc() {
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC desc{};
    desc.FourCC = 0;
    desc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = 0;
    desc.Texture2D.ArraySlice = 0;
    return desc;
}

D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outputViewDesc() {
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC desc{};
    desc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = 0;
    return desc;
}

#include "platform/linux/texture.h"

#include "platform/faults.h"

namespace platform::d3d {

namespace {
// Rows are padded to 64 bytes, as GPU surfaces are, so that callers that
// ignore RowPitch show up in tests.
constexpr std::uint32_t kRowAlign = 64;
constexpr UINT kMaxDimension = 16384;
}  // namespace

Texture* Texture::create(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial) {
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > kMaxDimension || desc.Height > kMaxDimension)
        return nullptr;
    if (desc.MipLevels > 1 || desc.ArraySize > 1) return nullptr;
    std::uint32_t rowBytes = 0;
    std::size_t rows = 0;
    if (desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM) {
        rowBytes = desc.Width * 4;
        rows = desc.Height;
    } else if (desc.Format == DXGI_FORMAT_NV12) {
        if ((desc.Width & 1) != 0 || (desc.Height & 1) != 0) return nullptr;
        rowBytes = desc.Width;
        rows = desc.Height + desc.Height / 2;
    } else {
        return nullptr;
    }
    if ((desc.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) != 0 && desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM)
        return nullptr;
    auto* texture = new Texture();
    texture->desc_ = desc;
    texture->pitch_ = (rowBytes + kRowAlign - 1) / kRowAlign * kRowAlign;
    texture->storage_.assign(rows * texture->pitch_, 0);
    texture->memory_ = texture->storage_.data();
    texture->bytes_ = texture->storage_.size();
    if (initial != nullptr && initial->pSysMem != nullptr) {
        const auto* source = static_cast<const std::uint8_t*>(initial->pSysMem);
        std::uint32_t sourcePitch = initial->SysMemPitch != 0 ? initial->SysMemPitch : rowBytes;
        for (std::size_t y = 0; y < rows; ++y)
            std::memcpy(texture->memory_ + y * texture->pitch_, source + y * sourcePitch, rowBytes);
    }
    return texture;
}

Texture* Texture::createOver(const D3D11_TEXTURE2D_DESC& desc, std::uint8_t* memory, std::uint32_t pitch,
                            std::function<void()> release) {
    if (memory == nullptr || desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM || desc.Width == 0 || desc.Height == 0 ||
        desc.Width > kMaxDimension || desc.Height > kMaxDimension || pitch < desc.Width * 4)
        return nullptr;
    auto* texture = new Texture();
    texture->desc_ = desc;
    texture->pitch_ = pitch;
    texture->memory_ = memory;
    texture->bytes_ = static_cast<std::size_t>(pitch) * desc.Height;
    texture->release_ = std::move(release);
    return texture;
}

Texture::~Texture() {
    if (release_) release_();
}

void Texture::GetDesc(D3D11_TEXTURE2D_DESC* desc) {
    if (desc != nullptr) *desc = desc_;
}

HRESULT Texture::GetDC(BOOL, HDC* dc) {
    if (dc == nullptr) return E_INVALIDARG;
    *dc = nullptr;
    if (HRESULT hr = faults::hit("IDXGISurface1::GetDC")) return hr;
    if ((desc_.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) == 0 || dcOut_) return DXGI_ERROR_INVALID_CALL;
    dc_ = GdiDeviceContext{memory_, static_cast<int>(desc_.Width), static_cast<int>(desc_.Height), pitch_};
    dcOut_ = true;
    *dc = &dc_;
    return S_OK;
}

HRESULT Texture::ReleaseDC(RECT*) {
    if (!dcOut_) return DXGI_ERROR_INVALID_CALL;
    dcOut_ = false;
    dc_ = GdiDeviceContext{};
    return S_OK;
}

HRESULT Texture::queryExtra(REFIID riid, void** object) {
    if (riid == IID_ID3D11Resource || riid == IID_ID3D11DeviceChild) {
        *object = static_cast<ID3D11Resource*>(this);
    } else if (riid == IID_IDXGIObject) {
        *object = static_cast<IDXGIObject*>(static_cast<IDXGIResource*>(this));
    } else if (riid == IID_IDXGISurface) {
        *object = static_cast<IDXGISurface*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

Texture* textureFrom(IUnknown* object) {
    if (object == nullptr) return nullptr;
    return dynamic_cast<Texture*>(object);
}

}  // namespace platform::d3d

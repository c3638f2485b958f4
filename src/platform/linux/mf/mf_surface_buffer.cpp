#include <new>

#include "platform/faults.h"
#include "platform/linux/mf/mf_buffers.h"

namespace platform::mf {

SurfaceBuffer* SurfaceBuffer::create(d3d::Texture* texture, UINT subresource) {
    auto* buffer = new SurfaceBuffer();
    texture->AddRef();
    buffer->texture_ = texture;
    buffer->subresource_ = subresource;
    return buffer;
}

SurfaceBuffer::~SurfaceBuffer() {
    if (texture_ != nullptr) texture_->Release();
}

DWORD SurfaceBuffer::contiguousLength() const {
    const DWORD w = texture_->width();
    const DWORD h = texture_->height();
    return texture_->isNv12() ? w * h * 3 / 2 : w * h * 4;
}

namespace {
// Rows of the texture as they appear in the contiguous copy: NV12 has its
// chroma rows right after the luma rows, so both planes are one run of rows.
DWORD rowBytes(const d3d::Texture* t) { return t->isNv12() ? t->width() : t->width() * 4; }
DWORD rowCount(const d3d::Texture* t) { return t->isNv12() ? t->height() + t->height() / 2 : t->height(); }
}  // namespace

void SurfaceBuffer::copyOut() {
    const DWORD bytes = rowBytes(texture_);
    for (DWORD y = 0; y < rowCount(texture_); ++y)
        std::memcpy(copy_.get() + static_cast<std::size_t>(y) * bytes, texture_->row(y), bytes);
}

void SurfaceBuffer::copyBack() {
    const DWORD bytes = rowBytes(texture_);
    for (DWORD y = 0; y < rowCount(texture_); ++y)
        std::memcpy(texture_->writableRow(y), copy_.get() + static_cast<std::size_t>(y) * bytes, bytes);
}

HRESULT SurfaceBuffer::Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) {
    if (data == nullptr) return E_POINTER;
    *data = nullptr;
    if (HRESULT hr = faults::hit("IMFMediaBuffer::Lock")) return hr;
    std::lock_guard<std::mutex> hold(lock_);
    if (locks2d_ != 0) return MF_E_INVALIDREQUEST;
    if (locks_ == 0) {
        copy_.reset(new (std::nothrow) BYTE[contiguousLength()]);
        if (!copy_) return E_OUTOFMEMORY;
        copyOut();
    }
    ++locks_;
    *data = copy_.get();
    if (maxLength != nullptr) *maxLength = contiguousLength();
    if (currentLength != nullptr) *currentLength = current_;
    return S_OK;
}

HRESULT SurfaceBuffer::Unlock() {
    std::lock_guard<std::mutex> hold(lock_);
    if (locks_ == 0) return MF_E_INVALIDREQUEST;
    if (--locks_ == 0) {
        copyBack();
        copy_.reset();
    }
    return S_OK;
}

HRESULT SurfaceBuffer::GetCurrentLength(DWORD* length) {
    if (length == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *length = current_;
    return S_OK;
}

HRESULT SurfaceBuffer::SetCurrentLength(DWORD length) {
    if (HRESULT hr = faults::hit("IMFMediaBuffer::SetCurrentLength")) return hr;
    if (length > contiguousLength()) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    current_ = length;
    return S_OK;
}

HRESULT SurfaceBuffer::GetMaxLength(DWORD* length) {
    if (length == nullptr) return E_POINTER;
    *length = contiguousLength();
    return S_OK;
}

HRESULT SurfaceBuffer::Lock2D(BYTE** scanline0, LONG* pitch) {
    if (scanline0 == nullptr || pitch == nullptr) return E_POINTER;
    if (HRESULT hr = faults::hit("IMF2DBuffer::Lock2D")) return hr;
    std::lock_guard<std::mutex> hold(lock_);
    if (locks_ != 0) return MF_E_INVALIDREQUEST;
    ++locks2d_;
    *scanline0 = texture_->writableData();
    *pitch = static_cast<LONG>(texture_->rowPitch());
    return S_OK;
}

HRESULT SurfaceBuffer::Unlock2D() {
    std::lock_guard<std::mutex> hold(lock_);
    if (locks2d_ == 0) return MF_E_INVALIDREQUEST;
    --locks2d_;
    return S_OK;
}

HRESULT SurfaceBuffer::GetContiguousLength(DWORD* length) {
    if (length == nullptr) return E_POINTER;
    if (HRESULT hr = faults::hit("IMF2DBuffer::GetContiguousLength")) return hr;
    *length = contiguousLength();
    return S_OK;
}

HRESULT SurfaceBuffer::GetResource(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (HRESULT hr = faults::hit("IMFDXGIBuffer::GetResource")) return hr;
    return static_cast<ID3D11Texture2D*>(texture_)->QueryInterface(riid, object);
}

HRESULT SurfaceBuffer::GetSubresourceIndex(UINT* index) {
    if (index == nullptr) return E_POINTER;
    *index = subresource_;
    return S_OK;
}

}  // namespace platform::mf

HRESULT MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* surface, UINT subresourceIndex, BOOL,
                                  IMFMediaBuffer** buffer) {
    if (buffer == nullptr) return E_POINTER;
    *buffer = nullptr;
    if (HRESULT hr = platform::faults::hit("MFCreateDXGISurfaceBuffer")) return hr;
    if (surface == nullptr) return E_POINTER;
    if (riid != IID_ID3D11Texture2D && riid != IID_IDXGISurface) return E_INVALIDARG;
    // Our textures hold one picture each (no mip levels, no arrays).
    platform::d3d::Texture* texture = platform::d3d::textureFrom(surface);
    if (texture == nullptr || subresourceIndex != 0) return E_INVALIDARG;
    *buffer = static_cast<IMFMediaBuffer*>(platform::mf::SurfaceBuffer::create(texture, subresourceIndex));
    return S_OK;
}

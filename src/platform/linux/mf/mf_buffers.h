// Media buffers: system-memory buffers (MFCreateMemoryBuffer) and buffers
// over the layer's textures (MFCreateDXGISurfaceBuffer). The encoder
// transforms read both without copying: a memory buffer through `bytes`, a
// surface buffer straight from its texture's planes.
#pragma once

#include <memory>
#include <mutex>

#include "platform/linux/d3d/texture.h"
#include "platform/linux/mf/mf_journal.h"
#include "platform/mfobjects.h"

namespace platform::mf {

class MemoryBuffer final : public ComObject<IMFMediaBuffer> {
public:
    // Null when the memory cannot be had.
    static MemoryBuffer* create(DWORD maxLength);

    HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) override;
    HRESULT Unlock() override;
    HRESULT GetCurrentLength(DWORD* length) override;
    HRESULT SetCurrentLength(DWORD length) override;
    HRESULT GetMaxLength(DWORD* length) override;

    BYTE* bytes() { return data_.get(); }
    DWORD maxLength() const { return max_; }
    DWORD currentLength() const;
    void setCurrentLength(DWORD length);

private:
    MemoryBuffer() = default;
    std::unique_ptr<BYTE[]> data_;
    DWORD max_ = 0;
    mutable std::mutex lock_;
    LiveObject live_;
    DWORD current_ = 0;
    int locks_ = 0;
};

// A buffer over one of our textures. Lock gives a contiguous copy of the
// picture (rows without padding; NV12 chroma right after luma) and writes it
// back on Unlock, as a GPU surface buffer does through its staging copy;
// Lock2D gives the texture's own rows and pitch.
class SurfaceBuffer final : public ComObject<IMFMediaBuffer, IMF2DBuffer, IMFDXGIBuffer> {
public:
    static SurfaceBuffer* create(d3d::Texture* texture, UINT subresource);

    HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) override;
    HRESULT Unlock() override;
    HRESULT GetCurrentLength(DWORD* length) override;
    HRESULT SetCurrentLength(DWORD length) override;
    HRESULT GetMaxLength(DWORD* length) override;

    HRESULT Lock2D(BYTE** scanline0, LONG* pitch) override;
    HRESULT Unlock2D() override;
    HRESULT GetContiguousLength(DWORD* length) override;

    HRESULT GetResource(REFIID riid, void** object) override;
    HRESULT GetSubresourceIndex(UINT* index) override;

    d3d::Texture* texture() const { return texture_; }
    // Bytes of the picture without row padding: w*h*3/2 for NV12, w*h*4 for BGRA.
    DWORD contiguousLength() const;

protected:
    ~SurfaceBuffer() override;

private:
    SurfaceBuffer() = default;
    void copyOut();
    void copyBack();

    d3d::Texture* texture_ = nullptr;
    UINT subresource_ = 0;
    std::mutex lock_;
    LiveObject live_;
    DWORD current_ = 0;
    std::unique_ptr<BYTE[]> copy_;
    int locks_ = 0;
    int locks2d_ = 0;
};

}  // namespace platform::mf

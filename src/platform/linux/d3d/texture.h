// The system-memory texture behind ID3D11Texture2D. Other parts of the
// layer (video processor, GDI drawing, encoders, DXGI-surface buffers) reach
// its pixels through `textureFrom`.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/d3d11.h"

// A device context made by IDXGISurface1::GetDC: the BGRA pixels of the
// texture it was made on, valid until ReleaseDC.
struct GdiDeviceContext {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t pitch = 0;
};

namespace platform::d3d {

class Texture final : public ComObject<ID3D11Texture2D, IDXGIResource, IDXGISurface1> {
public:
    // Fails (null) for descriptions the layer cannot hold: a zero or too
    // large size, another format than BGRA or NV12, an odd NV12 size.
    static Texture* create(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial);
    // A BGRA texture over memory it does not own, rows `pitch` bytes apart
    // (a shared-memory segment that the X server writes frames into, so no
    // copy is needed); `release` runs when the texture goes away.
    static Texture* createOver(const D3D11_TEXTURE2D_DESC& desc, std::uint8_t* memory, std::uint32_t pitch,
                               std::function<void()> release);

    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override;
    HRESULT GetDC(BOOL discard, HDC* dc) override;
    HRESULT ReleaseDC(RECT* dirtyRect) override;

    const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
    UINT width() const { return desc_.Width; }
    UINT height() const { return desc_.Height; }
    bool isNv12() const { return desc_.Format == DXGI_FORMAT_NV12; }
    // Bytes from one row to the next; NV12 chroma rows use the same pitch and
    // start `height()` rows into the storage.
    std::uint32_t rowPitch() const { return pitch_; }
    // The mutable accessors count as a write of the whole texture (see
    // copyFrom); readers that can, use the const ones.
    std::uint8_t* data() {
        touched();
        return memory_;
    }
    const std::uint8_t* data() const { return memory_; }
    std::size_t size() const { return bytes_; }
    std::uint8_t* row(UINT y) {
        touched();
        return memory_ + static_cast<std::size_t>(y) * pitch_;
    }
    const std::uint8_t* row(UINT y) const { return memory_ + static_cast<std::size_t>(y) * pitch_; }
    std::uint8_t* chromaRow(UINT y) { return row(desc_.Height + y); }

    // Copies of a whole frame cost the whole frame even when only a line of
    // text changed. A texture whose one writer records the rows it writes
    // (the capture frame) keeps a short history of them, so that a copy of
    // it into a texture that already holds its previous content moves only
    // the rows written since. Recording is for the main thread only.
    void recordWrites() { recording_ = true; }
    // Row `y` for a writer that records what it writes with noteRowsWritten.
    std::uint8_t* unrecordedRow(UINT y) { return memory_ + static_cast<std::size_t>(y) * pitch_; }
    void noteRowsWritten(UINT top, UINT bottom);
    // CopyResource: `from` must have this texture's size and format.
    void copyFrom(const Texture& from);

    bool mapped = false;

protected:
    ~Texture() override;
    HRESULT queryExtra(REFIID riid, void** object) override;

private:
    Texture() = default;
    D3D11_TEXTURE2D_DESC desc_{};
    std::uint32_t pitch_ = 0;
    std::vector<std::uint8_t> storage_;
    std::uint8_t* memory_ = nullptr;  // storage_, or memory owned elsewhere
    std::size_t bytes_ = 0;
    std::function<void()> release_;
    GdiDeviceContext dc_{};
    bool dcOut_ = false;

    struct RowsWritten {
        std::uint64_t version;
        UINT top;
        UINT bottom;
    };
    // Any thread may read a texture through the mutable accessors (encoders
    // do), so the version is atomic; the history belongs to the main thread
    // and exists only while recording.
    void touched();
    void copyRows(const Texture& from, UINT top, UINT bottom);
    const std::uint64_t id_ = nextId();
    static std::uint64_t nextId();
    std::atomic<std::uint64_t> version_{1};
    bool recording_ = false;
    std::deque<RowsWritten> history_;
    std::uint64_t historyFrom_ = 1;  // the history covers every write after this version
    std::uint64_t copiedFromId_ = 0;
    std::uint64_t copiedFromVersion_ = 0;
    std::uint64_t ownVersionAfterCopy_ = 0;
};

// The layer's texture behind a resource or surface pointer, or null when it
// is none of ours.
Texture* textureFrom(IUnknown* object);

}  // namespace platform::d3d

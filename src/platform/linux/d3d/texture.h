// The system-memory texture behind ID3D11Texture2D. Other parts of the
// layer (video processor, GDI drawing, encoders, DXGI-surface buffers) reach
// its pixels through `textureFrom`.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3d11.h"
#include "platform/linux/d3d/gdi_device_context.h"
#include "platform/linux/d3d/written_areas.h"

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
    // Readers take these; they count as no write.
    const std::uint8_t* data() const { return memory_; }
    std::size_t size() const { return bytes_; }
    const std::uint8_t* row(UINT y) const { return memory_ + static_cast<std::size_t>(y) * pitch_; }
    const std::uint8_t* chromaRow(UINT y) const { return row(desc_.Height + y); }
    // Writers that do not say which rows they write take these, and each
    // call counts as a write of the whole texture (see copyFrom), so that a
    // later copy or conversion moves every row again.
    std::uint8_t* writableData() {
        beforeWrite();
        touched();
        return memory_;
    }
    std::uint8_t* writableRow(UINT y) {
        beforeWrite();
        touched();
        return memory_ + static_cast<std::size_t>(y) * pitch_;
    }
    std::uint8_t* writableChromaRow(UINT y) { return writableRow(desc_.Height + y); }

    // What was written into the texture (written_areas.h says who may
    // record and who may ask). Row `y` for a writer that records what it
    // writes with noteWritten.
    std::uint8_t* unrecordedRow(UINT y) {
        beforeWrite();
        return memory_ + static_cast<std::size_t>(y) * pitch_;
    }
    // Storage rows [top, bottom) across the whole width (NV12 chroma rows
    // count from height()).
    Area rows(UINT top, UINT bottom) const { return Area{0, top, desc_.Width, bottom}; }
    // `area` of the storage has been written; returns the version this
    // write made.
    std::uint64_t noteWritten(const Area& area) { return written_.note(area); }
    // A value that changes with every write; what areasWrittenSince takes.
    std::uint64_t version() const { return written_.version(); }
    // The areas written after `version`, merged, NV12 ones within each
    // plane; false when they are not known, and then every row counts.
    bool areasWrittenSince(std::uint64_t version, std::vector<Area>& areas) const {
        return written_.since(version, areas);
    }
    // The unique identity of this texture, never reused.
    std::uint64_t id() const { return id_; }
    UINT storageRows() const { return isNv12() ? desc_.Height + desc_.Height / 2 : desc_.Height; }
    // CopyResource: `from` must have this texture's size and format.
    void copyFrom(const Texture& from);

    // Lending (texture_lending.cpp; the rule is in written_areas.h): the X
    // frame is copied once per desktop image, and a copy that takes its
    // storage instead of its bytes costs nothing. Its owner switches the
    // lender to other memory, brought up to date, or takes the lent memory
    // back before writing it. Main thread only, like copies.
    void allowLending() { lending_ = true; }
    // Whether some copy still reads `memory` as its own.
    bool lends(const std::uint8_t* memory) const;
    // Every copy that reads `memory` takes its own bytes of it.
    void reclaim(const std::uint8_t* memory);
    // The lender's storage becomes `memory`, of the same size and pitch,
    // which the caller brings up to the texture's content; the memory lent
    // so far stays with its borrowers.
    void switchStorage(std::uint8_t* memory) { memory_ = memory; }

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

    void touched() { written_.unrecordedWrite(); }
    void copyArea(const Texture& from, const Area& area);
    // Whether a copy of `from` into this texture may take its storage.
    bool canBorrow(const Texture& from) const;
    // This texture reads `from`'s memory as its own from now on.
    void borrow(const Texture& from);
    // Any write goes to memory of this texture's own, never to memory that
    // another texture lent or borrows.
    void beforeWrite() {
        if (lender_ != nullptr) takeOwnBytes();
        if (!borrowers_.empty()) reclaim(memory_);
    }
    // A borrower copies what it reads into its own storage and returns the
    // memory to its lender.
    void takeOwnBytes();
    bool lending_ = false;
    const Texture* lender_ = nullptr;          // whose memory this one reads
    mutable std::vector<Texture*> borrowers_;  // who reads this one's memory
    const std::uint64_t id_ = nextId();
    static std::uint64_t nextId();
    WrittenAreas written_;
    std::uint64_t copiedFromId_ = 0;
    std::uint64_t copiedFromVersion_ = 0;
    std::uint64_t ownVersionAfterCopy_ = 0;
};

// The layer's texture behind a resource or surface pointer, or null when it
// is none of ours.
Texture* textureFrom(IUnknown* object);

}  // namespace platform::d3d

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
// Whoever draws through it widens the drawn rectangle to the pixels it
// wrote, so that the texture knows them after ReleaseDC.
struct GdiDeviceContext {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t pitch = 0;
    int drawnLeft = 0;
    int drawnTop = 0;
    int drawnRight = 0;
    int drawnBottom = 0;  // nothing drawn while not below drawnTop
    bool wholeSurface = false;  // made with Discard: every row counts as written
};

namespace platform::d3d {

// Rows [top, bottom) of a texture's storage.
struct RowBand {
    UINT top;
    UINT bottom;
};
// Sorts `bands` and joins those that overlap or touch, or that lie at most
// `gap` rows apart (the rows between then count as written too).
void mergeRowBands(std::vector<RowBand>& bands, UINT gap = 0);

// Rows [top, bottom) and columns [left, right) of a texture's storage. A
// column is a pixel of a BGRA texture and a byte of an NV12 one, whose
// chroma rows hold a Cb/Cr pair per two columns.
struct Area {
    UINT left;
    UINT top;
    UINT right;
    UINT bottom;
};
// The smallest area holding both.
Area areaAround(const Area& a, const Area& b);
// Joins areas that overlap or touch into the rectangle around them, and
// then, while there are more than `most`, the two whose joining adds the
// fewest pixels: each area costs a pass of its own, and areas side by side
// on the same rows (a window here, a clock there) stay apart.
void mergeAreas(std::vector<Area>& areas, std::size_t most = 8);
std::uint64_t pixelsIn(const std::vector<Area>& areas);
// The areas cut into `parts` pieces of nearly equal pixel counts, each cut
// between rows a multiple of `align` rows into its area (whose top is
// such a multiple too); the pieces of part `part` into `out`.
void splitAreas(const std::vector<Area>& areas, int parts, int part, UINT align, std::vector<Area>& out);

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

    // Copies and conversions of a whole frame cost the whole frame even
    // when only a line of text changed. Every texture therefore keeps a
    // short history of the areas written into it by writers that say what
    // they write (the capture frame's grabber, copies, the pointer drawn
    // through a device context, the video processor), so that a copy or a
    // conversion of it into a texture that already holds its earlier
    // content moves only the areas written since. A write through the
    // writable accessors says nothing, so it counts as a write of every row:
    // the history then starts again. The history belongs to the main
    // thread; other threads (encoders) only read, through any accessor.
    // Row `y` for a writer that records what it writes with noteWritten.
    std::uint8_t* unrecordedRow(UINT y) {
        beforeWrite();
        return memory_ + static_cast<std::size_t>(y) * pitch_;
    }
    // Storage rows [top, bottom) have been written (NV12 chroma rows count
    // from height()), whole or in the columns of `area`; returns the version
    // this write made.
    std::uint64_t noteRowsWritten(UINT top, UINT bottom);
    std::uint64_t noteWritten(const Area& area);
    // A value that changes with every write; what rowsWrittenSince takes.
    std::uint64_t version() const { return version_.load(); }
    // The storage rows written after `version`, as sorted bands that do not
    // touch; false when they are not known (a write that was not recorded,
    // or more writes than the history keeps), and then every row counts.
    bool rowsWrittenSince(std::uint64_t version, std::vector<RowBand>& bands) const;
    // The same as areas, merged (mergeAreas), NV12 ones within each plane:
    // no area reaches across from the luma rows into the chroma rows.
    bool areasWrittenSince(std::uint64_t version, std::vector<Area>& areas) const;
    // The unique identity of this texture, never reused.
    std::uint64_t id() const { return id_; }
    UINT storageRows() const { return isNv12() ? desc_.Height + desc_.Height / 2 : desc_.Height; }
    // CopyResource: `from` must have this texture's size and format.
    void copyFrom(const Texture& from);

    // Lending (texture_lending.cpp). A copy of a whole frame costs as much
    // as the frame, and the X frame is copied once per desktop image. A
    // texture that allows lending (the X frame, whose storage is one of two
    // shared-memory segments) lets a copy into a plain texture of the same
    // layout take its storage instead of its bytes: the copy then reads the
    // lender's memory until it is written (it takes its own bytes first) or
    // takes another copy. The lender in turn must not write memory it has
    // lent: its owner switches it to other memory, brought up to date, or
    // takes the memory back, and every borrower of it takes its own bytes
    // first. Main thread only, like copies.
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

    struct Written {
        std::uint64_t version;
        Area area;
    };
    // Any thread may bump the version (an encoder that locks a surface
    // buffer takes the writable data), so it is atomic; the history belongs to the main
    // thread, which notices an unrecorded write by the version alone.
    void touched();
    // Main thread: the version of a write about to be recorded.
    std::uint64_t nextRecordedVersion();
    void record(std::uint64_t version, const Area& area);
    // mergeAreas, for NV12 each plane on its own.
    void mergeWithinPlanes(std::vector<Area>& areas) const;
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
    const Texture* lender_ = nullptr;        // whose memory this one reads
    mutable std::vector<Texture*> borrowers_;  // who reads this one's memory
    const std::uint64_t id_ = nextId();
    static std::uint64_t nextId();
    std::atomic<std::uint64_t> version_{1};
    std::deque<Written> history_;
    std::uint64_t historyFrom_ = 1;  // the history covers every write after this version
    std::uint64_t recordedVersion_ = 1;  // the version after the last recorded write
    std::uint64_t copiedFromId_ = 0;
    std::uint64_t copiedFromVersion_ = 0;
    std::uint64_t ownVersionAfterCopy_ = 0;
};

// The layer's texture behind a resource or surface pointer, or null when it
// is none of ours.
Texture* textureFrom(IUnknown* object);

}  // namespace platform::d3d

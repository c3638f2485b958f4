#include "platform/linux/d3d/texture.h"

#include <algorithm>
#include <utility>

#include "platform/faults.h"
#include "platform/linux/base/band_workers.h"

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

std::uint64_t Texture::nextId() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

void Texture::touched() { ++version_; }

std::uint64_t Texture::nextRecordedVersion() {
    for (;;) {
        std::uint64_t seen = version_.load();
        // A write that was not recorded came in between: what the history
        // says no longer covers every change.
        if (seen != recordedVersion_) {
            history_.clear();
            historyFrom_ = seen;
            recordedVersion_ = seen;
        }
        if (version_.compare_exchange_strong(seen, seen + 1)) {
            recordedVersion_ = seen + 1;
            return seen + 1;
        }
    }
}

void Texture::record(std::uint64_t version, UINT top, UINT bottom) {
    // A long history is worth no more than a whole copy.
    constexpr std::size_t kMostRecorded = 64;
    history_.push_back(RowsWritten{version, std::min(top, storageRows()), std::min(bottom, storageRows())});
    while (history_.size() > kMostRecorded) {
        historyFrom_ = history_.front().version;
        history_.pop_front();
    }
}

std::uint64_t Texture::noteRowsWritten(UINT top, UINT bottom) {
    const std::uint64_t version = nextRecordedVersion();
    record(version, top, bottom);
    return version;
}

bool Texture::rowsWrittenSince(std::uint64_t version, std::vector<RowBand>& bands) const {
    bands.clear();
    if (version_.load() != recordedVersion_ || version < historyFrom_) return false;
    for (const RowsWritten& w : history_)
        if (w.version > version && w.bottom > w.top) bands.push_back(RowBand{w.top, w.bottom});
    mergeRowBands(bands);
    return true;
}

void mergeRowBands(std::vector<RowBand>& bands, UINT gap) {
    std::sort(bands.begin(), bands.end(), [](const RowBand& a, const RowBand& b) { return a.top < b.top; });
    std::size_t kept = 0;
    for (const RowBand& band : bands) {
        if (band.bottom <= band.top) continue;
        if (kept > 0 && band.top <= bands[kept - 1].bottom + gap)
            bands[kept - 1].bottom = std::max(bands[kept - 1].bottom, band.bottom);
        else
            bands[kept++] = band;
    }
    bands.resize(kept);
}

UINT rowsIn(const std::vector<RowBand>& bands) {
    UINT rows = 0;
    for (const RowBand& band : bands) rows += band.bottom > band.top ? band.bottom - band.top : 0;
    return rows;
}

void splitRowBands(const std::vector<RowBand>& bands, int parts, int part, UINT align, std::vector<RowBand>& out) {
    out.clear();
    unsigned from = 0, to = 0;
    base::bandOf(0, rowsIn(bands), parts, part, align, from, to);
    UINT passed = 0;  // rows of the bands before this one
    for (const RowBand& band : bands) {
        if (band.bottom <= band.top) continue;
        const UINT rows = band.bottom - band.top;
        const UINT a = std::max(from, passed), b = std::min(to, passed + rows);
        if (a < b) out.push_back(RowBand{band.top + (a - passed), band.top + (b - passed)});
        passed += rows;
        if (passed >= to) break;
    }
}

void Texture::copyRows(const Texture& from, UINT top, UINT bottom) {
    std::uint32_t rowBytes = isNv12() ? desc_.Width : desc_.Width * 4;
    if (pitch_ == from.pitch_) {
        std::size_t offset = static_cast<std::size_t>(top) * pitch_;
        std::size_t bytes = static_cast<std::size_t>(bottom - top - 1) * pitch_ + rowBytes;
        std::memcpy(memory_ + offset, from.memory_ + offset, bytes);
        return;
    }
    for (UINT y = top; y < bottom; ++y)
        std::memcpy(memory_ + static_cast<std::size_t>(y) * pitch_, from.row(y), rowBytes);
}

void Texture::copyFrom(const Texture& from) {
    const UINT rows = storageRows();
    const std::uint64_t fromVersion = from.version();
    // Only some rows are needed when this texture last took a copy of the
    // same source and both histories are known since: the rows the source
    // got since, and the rows this texture got since (the pointer drawn
    // into it, say), which go back to the source's content.
    std::vector<RowBand> bands;
    std::vector<RowBand> own;
    bool partial = copiedFromId_ == from.id_ && from.rowsWrittenSince(copiedFromVersion_, bands) &&
                   rowsWrittenSince(ownVersionAfterCopy_, own);
    if (partial) {
        bands.insert(bands.end(), own.begin(), own.end());
        for (RowBand& band : bands) band.bottom = std::min(band.bottom, rows);
        mergeRowBands(bands);
    } else {
        bands.assign(1, RowBand{0, rows});
    }
    const std::uint64_t version = nextRecordedVersion();
    // A copy of more than a few hundred rows goes in bands side by side.
    const int parts = base::bandsFor(rowsIn(bands), 256);
    base::runInBands(parts, [&](int part) {
        std::vector<RowBand> mine;
        splitRowBands(bands, parts, part, 1, mine);
        for (const RowBand& band : mine) copyRows(from, band.top, band.bottom);
    });
    for (const RowBand& band : bands) record(version, band.top, band.bottom);
    copiedFromId_ = from.id_;
    copiedFromVersion_ = fromVersion;
    ownVersionAfterCopy_ = version;
}

HRESULT Texture::GetDC(BOOL discard, HDC* dc) {
    if (dc == nullptr) return E_INVALIDARG;
    *dc = nullptr;
    if (HRESULT hr = faults::hit("IDXGISurface1::GetDC")) return hr;
    if ((desc_.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) == 0 || dcOut_) return DXGI_ERROR_INVALID_CALL;
    // What is drawn through the context is recorded at ReleaseDC, from the
    // rows the drawing says it wrote.
    dc_ = GdiDeviceContext{memory_, static_cast<int>(desc_.Width), static_cast<int>(desc_.Height), pitch_};
    dc_.wholeSurface = discard != FALSE;
    dcOut_ = true;
    *dc = &dc_;
    return S_OK;
}

HRESULT Texture::ReleaseDC(RECT*) {
    if (!dcOut_) return DXGI_ERROR_INVALID_CALL;
    if (dc_.wholeSurface)
        noteRowsWritten(0, desc_.Height);
    else if (dc_.drawnBottom > dc_.drawnTop)
        noteRowsWritten(static_cast<UINT>(std::max(dc_.drawnTop, 0)), static_cast<UINT>(dc_.drawnBottom));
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

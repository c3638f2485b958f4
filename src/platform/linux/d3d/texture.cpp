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
    // What this texture lent stays with its borrowers; what it borrowed
    // goes back.
    while (!borrowers_.empty()) borrowers_.back()->takeOwnBytes();
    if (lender_ != nullptr) std::erase(lender_->borrowers_, this);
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

void Texture::record(std::uint64_t version, const Area& area) {
    // A long history is worth no more than a whole copy.
    constexpr std::size_t kMostRecorded = 64;
    const UINT rows = storageRows(), columns = desc_.Width;
    history_.push_back(Written{version, Area{std::min(area.left, columns), std::min(area.top, rows),
                                             std::min(area.right, columns), std::min(area.bottom, rows)}});
    while (history_.size() > kMostRecorded) {
        historyFrom_ = history_.front().version;
        history_.pop_front();
    }
}

std::uint64_t Texture::noteRowsWritten(UINT top, UINT bottom) { return noteWritten(Area{0, top, desc_.Width, bottom}); }

std::uint64_t Texture::noteWritten(const Area& area) {
    const std::uint64_t version = nextRecordedVersion();
    record(version, area);
    return version;
}

bool Texture::rowsWrittenSince(std::uint64_t version, std::vector<RowBand>& bands) const {
    bands.clear();
    if (version_.load() != recordedVersion_ || version < historyFrom_) return false;
    for (const Written& w : history_)
        if (w.version > version && w.area.bottom > w.area.top && w.area.right > w.area.left)
            bands.push_back(RowBand{w.area.top, w.area.bottom});
    mergeRowBands(bands);
    return true;
}

bool Texture::areasWrittenSince(std::uint64_t version, std::vector<Area>& areas) const {
    areas.clear();
    if (version_.load() != recordedVersion_ || version < historyFrom_) return false;
    for (const Written& w : history_)
        if (w.version > version) areas.push_back(w.area);
    mergeWithinPlanes(areas);
    return true;
}

void Texture::mergeWithinPlanes(std::vector<Area>& areas) const {
    if (!isNv12()) {
        mergeAreas(areas);
        return;
    }
    // The chroma rows follow the luma rows in storage, so the bottom of the
    // luma plane and the top of the chroma plane lie side by side there
    // although they hold opposite ends of the picture. An area joined
    // across that border would cover most of both planes' macroblocks for
    // readers that map each plane onto the picture: each plane is merged
    // on its own.
    const UINT border = desc_.Height;
    std::vector<Area> chroma;
    for (Area& a : areas) {
        if (a.bottom <= border) continue;
        if (a.top < border) {
            chroma.push_back(Area{a.left, border, a.right, a.bottom});
            a.bottom = border;
        } else {
            chroma.push_back(a);
            a.bottom = a.top;  // empty: mergeAreas drops it
        }
    }
    mergeAreas(areas);
    mergeAreas(chroma);
    areas.insert(areas.end(), chroma.begin(), chroma.end());
}

Area areaAround(const Area& a, const Area& b) {
    return Area{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

namespace {

bool touch(const Area& a, const Area& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

std::uint64_t pixelsOf(const Area& a) {
    return static_cast<std::uint64_t>(a.right - a.left) * static_cast<std::uint64_t>(a.bottom - a.top);
}

// Joins every pair that touches, again until none does (a joined area may
// reach further ones).
void joinTouching(std::vector<Area>& areas) {
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < areas.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j)
                if (touch(areas[i], areas[j])) {
                    areas[i] = areaAround(areas[i], areas[j]);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
    }
}

}  // namespace

void mergeAreas(std::vector<Area>& areas, std::size_t most) {
    std::erase_if(areas, [](const Area& a) { return a.right <= a.left || a.bottom <= a.top; });
    joinTouching(areas);
    while (areas.size() > std::max<std::size_t>(most, 1)) {
        std::size_t bestI = 0, bestJ = 1;
        std::uint64_t bestAdded = UINT64_MAX;
        for (std::size_t i = 0; i < areas.size(); ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const std::uint64_t joined = pixelsOf(areaAround(areas[i], areas[j]));
                const std::uint64_t apart = pixelsOf(areas[i]) + pixelsOf(areas[j]);
                const std::uint64_t added = joined > apart ? joined - apart : 0;
                if (added < bestAdded) {
                    bestAdded = added;
                    bestI = i;
                    bestJ = j;
                }
            }
        areas[bestI] = areaAround(areas[bestI], areas[bestJ]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(bestJ));
        joinTouching(areas);
    }
    std::sort(areas.begin(), areas.end(),
              [](const Area& a, const Area& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
}

std::uint64_t pixelsIn(const std::vector<Area>& areas) {
    std::uint64_t pixels = 0;
    for (const Area& a : areas)
        if (a.right > a.left && a.bottom > a.top) pixels += pixelsOf(a);
    return pixels;
}

void splitAreas(const std::vector<Area>& areas, int parts, int part, UINT align, std::vector<Area>& out) {
    out.clear();
    const std::uint64_t total = pixelsIn(areas);
    if (total == 0 || parts < 1) return;
    if (align == 0) align = 1;
    // Each step of `align` rows goes to the part its first pixel falls in,
    // so the parts follow one another through the areas without a gap.
    std::uint64_t passed = 0;
    for (const Area& a : areas) {
        if (a.right <= a.left || a.bottom <= a.top) continue;
        const std::uint64_t width = a.right - a.left;
        UINT runTop = 0;
        bool inRun = false;
        for (UINT y = a.top; y < a.bottom; y += align) {
            const std::uint64_t at = passed + (y - a.top) * width;
            const bool mine = static_cast<int>(at * static_cast<std::uint64_t>(parts) / total) == part;
            if (mine && !inRun) {
                runTop = y;
                inRun = true;
            } else if (!mine && inRun) {
                out.push_back(Area{a.left, runTop, a.right, y});
                inRun = false;
            }
        }
        if (inRun) out.push_back(Area{a.left, runTop, a.right, a.bottom});
        passed += pixelsOf(a);
    }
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

void Texture::copyArea(const Texture& from, const Area& area) {
    const std::size_t columnBytes = isNv12() ? 1 : 4;
    const std::size_t offset = area.left * columnBytes;
    const std::size_t bytes = (area.right - area.left) * columnBytes;
    if (area.left == 0 && area.right == desc_.Width && pitch_ == from.pitch_) {
        // Whole rows at the same pitch lie in one piece.
        const std::size_t start = static_cast<std::size_t>(area.top) * pitch_;
        std::memcpy(memory_ + start, from.memory_ + start,
                    static_cast<std::size_t>(area.bottom - area.top - 1) * pitch_ + bytes);
        return;
    }
    for (UINT y = area.top; y < area.bottom; ++y)
        std::memcpy(memory_ + static_cast<std::size_t>(y) * pitch_ + offset, from.row(y) + offset, bytes);
}

void Texture::copyFrom(const Texture& from) {
    const UINT rows = storageRows();
    const std::uint64_t fromVersion = from.version();
    // Only some areas are needed when this texture last took a copy of the
    // same source and both histories are known since: the areas the source
    // got since, and the areas this texture got since (the pointer drawn
    // into it, say), which go back to the source's content.
    std::vector<Area> areas;
    std::vector<Area> own;
    bool partial = copiedFromId_ == from.id_ && from.areasWrittenSince(copiedFromVersion_, areas) &&
                   areasWrittenSince(ownVersionAfterCopy_, own);
    if (partial) {
        areas.insert(areas.end(), own.begin(), own.end());
        for (Area& area : areas) {
            area.bottom = std::min(area.bottom, rows);
            area.right = std::min(area.right, desc_.Width);
        }
        mergeWithinPlanes(areas);
    } else {
        areas.assign(1, Area{0, 0, desc_.Width, rows});
    }
    if (canBorrow(from)) {
        // The same content without moving a byte; the areas are recorded
        // all the same, for copies and conversions of this texture.
        borrow(from);
    } else {
        beforeWrite();
        // A copy of more than a few hundred rows' worth goes in bands side by side.
        const int parts = base::bandsFor(static_cast<unsigned>(pixelsIn(areas) / desc_.Width), 256);
        base::runInBands(parts, [&](int part) {
            std::vector<Area> mine;
            splitAreas(areas, parts, part, 1, mine);
            for (const Area& area : mine) copyArea(from, area);
        });
    }
    const std::uint64_t version = nextRecordedVersion();
    for (const Area& area : areas) record(version, area);
    copiedFromId_ = from.id_;
    copiedFromVersion_ = fromVersion;
    ownVersionAfterCopy_ = version;
}

HRESULT Texture::GetDC(BOOL discard, HDC* dc) {
    if (dc == nullptr) return E_INVALIDARG;
    *dc = nullptr;
    if (HRESULT hr = faults::hit("IDXGISurface1::GetDC")) return hr;
    if ((desc_.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) == 0 || dcOut_) return DXGI_ERROR_INVALID_CALL;
    beforeWrite();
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
    else if (dc_.drawnBottom > dc_.drawnTop && dc_.drawnRight > dc_.drawnLeft)
        noteWritten(Area{static_cast<UINT>(std::max(dc_.drawnLeft, 0)), static_cast<UINT>(std::max(dc_.drawnTop, 0)),
                         static_cast<UINT>(dc_.drawnRight), static_cast<UINT>(dc_.drawnBottom)});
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

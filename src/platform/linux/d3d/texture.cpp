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
    texture->written_.setBounds(desc.Width, static_cast<UINT>(rows), desc.Height);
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
    texture->written_.setBounds(desc.Width, desc.Height, desc.Height);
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
        written_.mergeWithinPlanes(areas);
    } else {
        areas.assign(1, rows(0, storageRows()));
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
    const std::uint64_t version = written_.note(areas);
    copiedFromId_ = from.id_;
    copiedFromVersion_ = fromVersion;
    ownVersionAfterCopy_ = version;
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

#include "platform/linux/d3d/texture.h"

#include <algorithm>
#include <utility>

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

std::uint64_t Texture::nextId() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

void Texture::touched() {
    std::uint64_t now = ++version_;
    if (recording_) {
        history_.clear();
        historyFrom_ = now;
    }
}

void Texture::noteRowsWritten(UINT top, UINT bottom) {
    std::uint64_t now = ++version_;
    if (!recording_) return;
    // A long history is worth no more than a whole copy.
    constexpr std::size_t kMostRecorded = 64;
    history_.push_back(RowsWritten{now, top, bottom});
    if (history_.size() > kMostRecorded) {
        historyFrom_ = history_.front().version;
        history_.pop_front();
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
    UINT rows = isNv12() ? desc_.Height + desc_.Height / 2 : desc_.Height;
    // Only the rows written since the last copy are needed when this texture
    // still holds exactly that copy and the source remembers every write
    // since.
    bool partial = from.recording_ && copiedFromId_ == from.id_ && ownVersionAfterCopy_ == version_.load() &&
                   copiedFromVersion_ >= from.historyFrom_;
    if (partial) {
        std::vector<std::pair<UINT, UINT>> bands;
        for (const RowsWritten& w : from.history_)
            if (w.version > copiedFromVersion_) bands.emplace_back(std::min(w.top, rows), std::min(w.bottom, rows));
        std::sort(bands.begin(), bands.end());
        UINT start = 0;
        UINT end = 0;
        for (const auto& [top, bottom] : bands) {
            if (top > end) {
                if (end > start) copyRows(from, start, end);
                start = top;
            }
            end = std::max(end, bottom);
        }
        if (end > start) copyRows(from, start, end);
    } else {
        copyRows(from, 0, rows);
    }
    copiedFromId_ = from.id_;
    copiedFromVersion_ = from.version_.load();
    ownVersionAfterCopy_ = ++version_;
    if (recording_) {
        history_.clear();
        historyFrom_ = ownVersionAfterCopy_;
    }
}

HRESULT Texture::GetDC(BOOL, HDC* dc) {
    if (dc == nullptr) return E_INVALIDARG;
    *dc = nullptr;
    if (HRESULT hr = faults::hit("IDXGISurface1::GetDC")) return hr;
    if ((desc_.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) == 0 || dcOut_) return DXGI_ERROR_INVALID_CALL;
    // What is drawn through the context is not recorded row by row.
    touched();
    dc_ = GdiDeviceContext{memory_, static_cast<int>(desc_.Width), static_cast<int>(desc_.Height), pitch_};
    dcOut_ = true;
    *dc = &dc_;
    return S_OK;
}

HRESULT Texture::ReleaseDC(RECT*) {
    if (!dcOut_) return DXGI_ERROR_INVALID_CALL;
    touched();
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

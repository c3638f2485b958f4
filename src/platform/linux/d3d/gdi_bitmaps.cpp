// The bitmap calls of GDI the pointer drawing uses (GetObject, GetDIBits,
// CreateBitmap, CreateDIBSection, DeleteObject), memory device contexts,
// and the pixel loop that draws into a texture's device context. Only the
// formats a cursor's bitmaps come in are served: 1 and 32 bits a pixel,
// uncompressed; anything else fails, as a call Windows could not serve.
#include <algorithm>
#include <mutex>
#include <set>

#include "platform/dxgi_backend.h"
#include "platform/faults.h"
#include "platform/linux/d3d/gdi_objects.h"

namespace platform::gdi {

namespace {

struct Live {
    std::mutex lock;
    std::set<GdiBitmap*> bitmaps;
    std::set<GdiDeviceContext*> contexts;
};

Live& live() {
    static Live l;
    return l;
}

// A DIB's rows are DWORD-aligned.
int dibStride(int width, int bitsPixel) { return (width * bitsPixel + 31) / 32 * 4; }

}  // namespace

GdiBitmap* liveBitmap(HGDIOBJ object) {
    std::lock_guard<std::mutex> hold(live().lock);
    auto* bitmap = static_cast<GdiBitmap*>(object);
    return live().bitmaps.count(bitmap) != 0 ? bitmap : nullptr;
}

HBITMAP keepBitmap(GdiBitmap* bitmap) {
    std::lock_guard<std::mutex> hold(live().lock);
    live().bitmaps.insert(bitmap);
    return bitmap;
}

std::uint32_t over(std::uint32_t source, std::uint32_t target) {
    std::uint32_t alpha = source >> 24;
    if (alpha == 255) return source;
    if (alpha == 0 && (source & 0x00FFFFFFu) == 0) return target;
    // d = s + d × (255 − a) / 255, channel by channel.
    std::uint32_t keep = 255 - alpha;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t s = (source >> shift) & 0xFF;
        std::uint32_t d = (target >> shift) & 0xFF;
        std::uint32_t mixed = d * keep + 127;
        mixed = (mixed + (mixed >> 8)) >> 8;
        std::uint32_t value = s + mixed;
        out |= (value > 255 ? 255 : value) << shift;
    }
    return out;
}

void drawClipped(HDC dc, int x, int y, int width, int height,
                 const std::function<std::uint32_t(std::size_t, std::uint32_t)>& blend) {
    // Clipped at every edge of the surface, in 64-bit arithmetic so that no
    // position, however far off, wraps around into it.
    long long left = std::max<long long>(0, x);
    long long top = std::max<long long>(0, y);
    long long right = std::min<long long>(dc->width, static_cast<long long>(x) + width);
    long long bottom = std::min<long long>(dc->height, static_cast<long long>(y) + height);
    if (top >= bottom || left >= right) return;
    // The texture behind the context learns which pixels changed.
    if (dc->drawnBottom <= dc->drawnTop) {
        dc->drawnLeft = static_cast<int>(left);
        dc->drawnTop = static_cast<int>(top);
        dc->drawnRight = static_cast<int>(right);
        dc->drawnBottom = static_cast<int>(bottom);
    } else {
        dc->drawnLeft = std::min(dc->drawnLeft, static_cast<int>(left));
        dc->drawnTop = std::min(dc->drawnTop, static_cast<int>(top));
        dc->drawnRight = std::max(dc->drawnRight, static_cast<int>(right));
        dc->drawnBottom = std::max(dc->drawnBottom, static_cast<int>(bottom));
    }
    for (long long row = top; row < bottom; ++row) {
        auto* target = reinterpret_cast<std::uint32_t*>(dc->pixels + static_cast<std::size_t>(row) * dc->pitch);
        const std::size_t first = static_cast<std::size_t>(row - y) * width;
        for (long long column = left; column < right; ++column)
            target[column] = blend(first + static_cast<std::size_t>(column - x), target[column]);
    }
}

}  // namespace platform::gdi

namespace platform::cursor {

int liveBitmaps() {
    std::lock_guard<std::mutex> hold(gdi::live().lock);
    return static_cast<int>(gdi::live().bitmaps.size());
}

}  // namespace platform::cursor

int GetObject(HGDIOBJ object, int size, void* out) {
    GdiBitmap* bitmap = platform::gdi::liveBitmap(object);
    if (bitmap == nullptr) return 0;
    if (out == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP b{};
    b.bmWidth = bitmap->width;
    b.bmHeight = bitmap->height;
    b.bmWidthBytes = bitmap->stride;
    b.bmPlanes = 1;
    b.bmBitsPixel = static_cast<WORD>(bitmap->bitsPixel);
    b.bmBits = bitmap->section ? bitmap->bits.data() : nullptr;
    std::memcpy(out, &b, sizeof(b));
    return sizeof(BITMAP);
}

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    if (dc == nullptr || info == nullptr || bits == nullptr || usage != DIB_RGB_COLORS) return 0;
    if (platform::faults::hit("GetDIBits")) return 0;
    GdiBitmap* bitmap = platform::gdi::liveBitmap(handle);
    if (bitmap == nullptr) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return 0;
    if (h.biWidth != bitmap->width || (h.biHeight != bitmap->height && h.biHeight != -bitmap->height)) return 0;
    // A colour bitmap is not reduced to a mask here.
    if (!(h.biBitCount == 32 || (h.biBitCount == 1 && bitmap->bitsPixel == 1))) return 0;
    if (start >= static_cast<UINT>(bitmap->height)) return 0;
    lines = std::min<UINT>(lines, static_cast<UINT>(bitmap->height) - start);
    const bool topDown = h.biHeight < 0;
    const int stride = platform::gdi::dibStride(bitmap->width, h.biBitCount);
    auto* out = static_cast<std::uint8_t*>(bits);
    for (UINT line = 0; line < lines; ++line) {
        const int y = topDown ? static_cast<int>(start + line) : bitmap->height - 1 - static_cast<int>(start + line);
        std::uint8_t* to = out + static_cast<std::size_t>(line) * stride;
        if (h.biBitCount == 1) {
            std::memset(to, 0, static_cast<std::size_t>(stride));
            std::memcpy(to, bitmap->row(y), static_cast<std::size_t>((bitmap->width + 7) / 8));
            continue;
        }
        for (int x = 0; x < bitmap->width; ++x) {
            // A mask's bits come as black and white.
            const std::uint32_t p =
                bitmap->bitsPixel == 1 ? (bitmap->bit(x, y) ? 0x00FFFFFFu : 0u) : bitmap->pixel(x, y);
            std::memcpy(to + static_cast<std::size_t>(x) * 4, &p, 4);
        }
    }
    h.biSizeImage = static_cast<DWORD>(stride) * static_cast<DWORD>(bitmap->height);
    if (h.biBitCount == 1) {
        // The colour table a caller gives room for with a 1-bit DIB.
        info->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
        (&info->bmiColors[0])[1] = RGBQUAD{255, 255, 255, 0};
    }
    return static_cast<int>(lines);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width <= 0 || height <= 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
    if (platform::faults::hit("CreateBitmap")) return nullptr;
    auto* bitmap = new GdiBitmap{
        width, height, static_cast<int>(bitsPerPixel), (width * static_cast<int>(bitsPerPixel) + 15) / 16 * 2, false,
        false, {}};
    bitmap->bits.assign(static_cast<std::size_t>(bitmap->stride) * height, 0);
    if (bits != nullptr) std::memcpy(bitmap->bits.data(), bits, bitmap->bits.size());
    return platform::gdi::keepBitmap(bitmap);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB || h.biBitCount != 32)
        return nullptr;
    if (h.biWidth <= 0 || h.biHeight == 0) return nullptr;
    if (platform::faults::hit("CreateDIBSection")) return nullptr;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    auto* bitmap =
        new GdiBitmap{h.biWidth, height, 32, platform::gdi::dibStride(h.biWidth, 32), true, h.biHeight > 0, {}};
    bitmap->bits.assign(static_cast<std::size_t>(bitmap->stride) * height, 0);
    if (bits != nullptr) *bits = bitmap->bits.data();
    return platform::gdi::keepBitmap(bitmap);
}

BOOL DeleteObject(HGDIOBJ object) {
    if (object == nullptr) return FALSE;
    if (platform::faults::hit("DeleteObject")) return FALSE;
    auto* bitmap = static_cast<GdiBitmap*>(object);
    {
        auto& l = platform::gdi::live();
        std::lock_guard<std::mutex> hold(l.lock);
        if (l.bitmaps.erase(bitmap) == 0) return FALSE;
    }
    delete bitmap;
    return TRUE;
}

HDC CreateCompatibleDC(HDC) {
    if (platform::faults::hit("CreateCompatibleDC")) return nullptr;
    // A memory context with nothing selected: it draws nowhere, which is
    // all GetDIBits asks of it.
    auto* dc = new GdiDeviceContext{};
    std::lock_guard<std::mutex> hold(platform::gdi::live().lock);
    platform::gdi::live().contexts.insert(dc);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    {
        auto& l = platform::gdi::live();
        std::lock_guard<std::mutex> hold(l.lock);
        if (l.contexts.erase(dc) == 0) return FALSE;
    }
    delete dc;
    return TRUE;
}

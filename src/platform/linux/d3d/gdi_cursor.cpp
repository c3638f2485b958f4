// GetCursorInfo, GetIconInfo, DrawIconEx and DeleteObject over a cursor
// source: the capture source's pointer, or the one a test put in its place.
#include <algorithm>
#include <mutex>
#include <set>

#include "platform/dxgi_backend.h"
#include "platform/faults.h"
#include "platform/linux/d3d/capture_source.h"
#include "platform/linux/d3d/texture.h"
#include "platform/winuser.h"

// The bitmaps GetIconInfo hands out. They hold nothing the program reads;
// they exist so that the caller's DeleteObject has something to free and a
// forgotten one shows up as a live object.
struct GdiBitmap {
    int width = 0;
    int height = 0;
};

namespace platform::cursor {

namespace {

Source* installed = nullptr;

struct LiveBitmaps {
    std::mutex lock;
    std::set<GdiBitmap*> bitmaps;
};

LiveBitmaps& live() {
    static LiveBitmaps l;
    return l;
}

Source& activeSource() { return installed != nullptr ? *installed : dxgi::captureSource().pointer(); }

HBITMAP newBitmap(int width, int height) {
    auto* bitmap = new GdiBitmap{width, height};
    std::lock_guard<std::mutex> hold(live().lock);
    live().bitmaps.insert(bitmap);
    return bitmap;
}

std::uint32_t serialOf(HICON icon) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(icon));
}

// Premultiplied source over the destination: d = s + d × (255 − a) / 255,
// channel by channel, rounded.
std::uint32_t over(std::uint32_t source, std::uint32_t target) {
    std::uint32_t alpha = source >> 24;
    if (alpha == 255) return source;
    if (alpha == 0 && (source & 0x00FFFFFFu) == 0) return target;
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

}  // namespace

void setSource(Source* source) { installed = source; }
Source* source() { return installed; }

// GDI objects made by GetIconInfo and not yet deleted.
int liveBitmaps() {
    std::lock_guard<std::mutex> hold(live().lock);
    return static_cast<int>(live().bitmaps.size());
}

}  // namespace platform::cursor

BOOL GetCursorInfo(CURSORINFO* info) {
    if (info == nullptr || info->cbSize != sizeof(CURSORINFO)) return FALSE;
    if (platform::faults::hit("GetCursorInfo")) return FALSE;
    POINT position{0, 0};
    bool showing = false;
    std::uint32_t serial = 0;
    if (!platform::cursor::activeSource().current(position, showing, serial)) return FALSE;
    info->flags = showing ? CURSOR_SHOWING : 0;
    info->hCursor = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(serial));
    info->ptScreenPos = position;
    return TRUE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    if (info == nullptr || icon == nullptr) return FALSE;
    if (platform::faults::hit("GetIconInfo")) return FALSE;
    platform::cursor::Image image;
    if (!platform::cursor::activeSource().image(platform::cursor::serialOf(icon), image)) return FALSE;
    info->fIcon = FALSE;
    info->xHotspot = static_cast<DWORD>(image.hotX);
    info->yHotspot = static_cast<DWORD>(image.hotY);
    // A colour cursor: a colour bitmap and a mask of the same size, as
    // Windows gives for an alpha cursor.
    info->hbmColor = platform::cursor::newBitmap(image.width, image.height);
    info->hbmMask = platform::cursor::newBitmap(image.width, image.height);
    return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (object == nullptr) return FALSE;
    if (platform::faults::hit("DeleteObject")) return FALSE;
    auto* bitmap = static_cast<GdiBitmap*>(object);
    {
        auto& l = platform::cursor::live();
        std::lock_guard<std::mutex> hold(l.lock);
        if (l.bitmaps.erase(bitmap) == 0) return FALSE;
    }
    delete bitmap;
    return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    if (dc == nullptr || icon == nullptr || dc->pixels == nullptr) return FALSE;
    if (platform::faults::hit("DrawIconEx")) return FALSE;
    platform::cursor::Image image;
    if (!platform::cursor::activeSource().image(platform::cursor::serialOf(icon), image)) return FALSE;
    // Only the cursor's own size is drawn; stretching is never asked for.
    if ((width != 0 && width != image.width) || (height != 0 && height != image.height)) return FALSE;
    if ((flags & DI_IMAGE) == 0) return TRUE;
    // Clipped at every edge of the surface, in 64-bit arithmetic so that no
    // position, however far off, wraps around into it.
    long long left = std::max<long long>(0, x);
    long long top = std::max<long long>(0, y);
    long long right = std::min<long long>(dc->width, static_cast<long long>(x) + image.width);
    long long bottom = std::min<long long>(dc->height, static_cast<long long>(y) + image.height);
    if (top < bottom && left < right) {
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
    }
    for (long long row = top; row < bottom; ++row) {
        auto* target = reinterpret_cast<std::uint32_t*>(dc->pixels + static_cast<std::size_t>(row) * dc->pitch);
        const std::uint32_t* source = image.argb.data() + static_cast<std::size_t>(row - y) * image.width;
        for (long long column = left; column < right; ++column)
            target[column] = platform::cursor::over(source[column - x], target[column]);
    }
    return TRUE;
}

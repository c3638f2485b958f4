// GetCursorInfo, GetIconInfo and DrawIconEx over a cursor source: the
// capture source's pointer, or the one a test put in its place.
#include <algorithm>

#include "platform/dxgi_backend.h"
#include "platform/faults.h"
#include "platform/linux/d3d/capture_source.h"
#include "platform/linux/d3d/gdi_objects.h"
#include "platform/linux/d3d/texture.h"
#include "platform/winuser.h"

namespace platform::cursor {

namespace {

Source* installed = nullptr;

Source& activeSource() { return installed != nullptr ? *installed : dxgi::captureSource().pointer(); }

// GetIconInfo's two bitmaps for a shape, holding its pixels as a colour
// cursor with an alpha channel: the colour bitmap the premultiplied pixels,
// the mask 1 where the pixel is fully transparent.
void iconBitmaps(const Image& image, ICONINFO& info) {
    auto* colour = new GdiBitmap{image.width, image.height, 32, image.width * 4, false, false, {}};
    colour->bits.resize(static_cast<std::size_t>(colour->stride) * image.height);
    std::memcpy(colour->bits.data(), image.argb.data(), colour->bits.size());
    auto* mask = new GdiBitmap{image.width, image.height, 1, (image.width + 15) / 16 * 2, false, false, {}};
    mask->bits.resize(static_cast<std::size_t>(mask->stride) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((image.argb[static_cast<std::size_t>(y) * image.width + x] >> 24) == 0)
                mask->row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    info.hbmColor = gdi::keepBitmap(colour);
    info.hbmMask = gdi::keepBitmap(mask);
}

std::uint32_t serialOf(HICON icon) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(icon)); }

}  // namespace

void setSource(Source* source) { installed = source; }
Source* source() { return installed; }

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
    platform::cursor::iconBitmaps(image, *info);
    return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    if (dc == nullptr || icon == nullptr || dc->pixels == nullptr) return FALSE;
    if (platform::faults::hit("DrawIconEx")) return FALSE;
    if (CursorHandle* made = platform::gdi::liveIcon(icon)) {
        if ((width != 0 && width != made->width) || (height != 0 && height != made->height)) return FALSE;
        if ((flags & DI_IMAGE) == 0) return TRUE;
        platform::gdi::drawClipped(dc, x, y, made->width, made->height, [made](std::size_t i, std::uint32_t d) {
            if (made->alpha) return platform::gdi::over(made->image[i], d);
            return ((made->andMask[i] != 0 ? d : 0u) ^ made->image[i]);
        });
        return TRUE;
    }
    platform::cursor::Image image;
    if (!platform::cursor::activeSource().image(platform::cursor::serialOf(icon), image)) return FALSE;
    // Only the cursor's own size is drawn; stretching is never asked for.
    if ((width != 0 && width != image.width) || (height != 0 && height != image.height)) return FALSE;
    if ((flags & DI_IMAGE) == 0) return TRUE;
    platform::gdi::drawClipped(dc, x, y, image.width, image.height, [&image](std::size_t i, std::uint32_t d) {
        return platform::gdi::over(image.argb[i], d);
    });
    return TRUE;
}

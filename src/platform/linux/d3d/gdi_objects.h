// The GDI objects the pointer drawing handles: bitmaps (GetIconInfo's,
// CreateBitmap's and CreateDIBSection's), the icons CreateIconIndirect
// makes, and memory device contexts. Each kind is kept in a live list, so
// that a handle not made here is refused as Windows refuses a stale one, and
// a test sees a forgotten object.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/linux/d3d/gdi_device_context.h"
#include "platform/winuser.h"

// A bitmap of 1 or 32 bits a pixel, rows top-down in `bits`, `stride`
// bytes apart: WORD-aligned for a device-dependent bitmap, as CreateBitmap
// takes them; a DIB section's rows are its caller's memory, in the order
// its header gave (`bottomUp`), DWORD-aligned.
struct GdiBitmap {
    int width = 0;
    int height = 0;
    int bitsPixel = 32;
    int stride = 0;
    bool section = false;
    bool bottomUp = false;
    std::vector<std::uint8_t> bits;

    std::uint8_t* row(int y) { return bits.data() + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride; }
    bool bit(int x, int y) { return ((row(y)[x / 8] >> (7 - x % 8)) & 1) != 0; }
    std::uint32_t pixel(int x, int y) {
        std::uint32_t p;
        std::memcpy(&p, row(y) + static_cast<std::size_t>(x) * 4, 4);
        return p;
    }
};

// An icon made by CreateIconIndirect, from copies of its bitmaps: a colour
// one with an alpha channel blends its premultiplied pixels; any other is
// drawn as GDI draws a mask pair, destination AND mask, then XOR image.
struct CursorHandle {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::vector<std::uint32_t> image;   // the XOR image (or the colour pixels)
    std::vector<std::uint8_t> andMask;  // 1: the destination shows through
};

namespace platform::gdi {

// The object behind a handle when it is a live one of its kind, else null.
GdiBitmap* liveBitmap(HGDIOBJ object);
HBITMAP keepBitmap(GdiBitmap* bitmap);
CursorHandle* liveIcon(HICON icon);
int liveIcons();

// Calls `blend(source index, destination pixel)` for each pixel of a
// width x height image at x, y that falls on the context's surface, and
// widens the context's drawn rectangle to them.
void drawClipped(HDC dc, int x, int y, int width, int height,
                 const std::function<std::uint32_t(std::size_t, std::uint32_t)>& blend);

// Premultiplied source over the destination, rounded.
std::uint32_t over(std::uint32_t source, std::uint32_t target);

}  // namespace platform::gdi

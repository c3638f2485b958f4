// Window-system and GDI calls of the pointer drawing, with their Windows
// names. On Linux the pointer is the capture source's (the X server's XFixes
// cursor image, the portal stream's pointer metadata; a wlroots compositor
// draws it into its frames itself, so there it is hidden): the cursor handle
// is the shape's serial, and DrawIconEx blends its premultiplied pixels into
// the texture behind a device context. The bitmap and icon calls below serve
// the shape turned for a rotated monitor (gdi_bitmaps.cpp, gdi_icons.cpp).
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/win32.h"
#else

#include "platform/win32.h"

struct CURSORINFO {
    DWORD cbSize;
    DWORD flags;
    HCURSOR hCursor;
    POINT ptScreenPos;
};

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

constexpr DWORD CURSOR_SHOWING = 0x1;
constexpr DWORD CURSOR_SUPPRESSED = 0x2;
constexpr UINT DI_MASK = 0x1;
constexpr UINT DI_IMAGE = 0x2;
constexpr UINT DI_NORMAL = 0x3;

BOOL GetCursorInfo(CURSORINFO* info);
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFreeBrush,
                UINT flags);
BOOL DeleteObject(HGDIOBJ object);

// The bitmaps behind a cursor, read and made again turned: what the pointer
// drawing needs of GDI's bitmap calls, with the layouts Windows documents.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

int GetObject(HGDIOBJ object, int size, void* out);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HICON CreateIconIndirect(ICONINFO* info);
BOOL DestroyIcon(HICON icon);

#endif  // _WIN32

// Window-system and GDI calls of the pointer drawing, with their Windows
// names. On Linux the pointer is the capture source's (the X server's XFixes
// cursor image, the portal stream's pointer metadata; a wlroots compositor
// draws it into its frames itself, so there it is hidden): the cursor handle
// is the shape's serial, and DrawIconEx blends its premultiplied pixels into
// the texture behind a device context.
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

#endif  // _WIN32

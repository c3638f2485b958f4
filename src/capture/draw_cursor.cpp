// Drawing the pointer into the compose texture. The duplication delivers
// the desktop without it, so each picture gets it drawn in from what the
// window system says at the moment of drawing.
#include "app/sender.h"
#include "capture/rotation.h"
#include "platform/winuser.h"

void Sender::drawCursor() {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetCursorInfo(&info)) return;
    if ((info.flags & CURSOR_SHOWING) == 0) return;
    LONG x = info.ptScreenPos.x;
    LONG y = info.ptScreenPos.y;
    // Right and bottom edges belong to the neighbouring monitor.
    if (x < desktopRect.left || x >= desktopRect.right || y < desktopRect.top || y >= desktopRect.bottom) return;

    if (info.hCursor != pointerShape.cursor) {
        ICONINFO icon{};
        if (!GetIconInfo(info.hCursor, &icon)) return;
        pointerShape.hotX = static_cast<int>(icon.xHotspot);
        pointerShape.hotY = static_cast<int>(icon.yHotspot);
        if (icon.hbmColor != nullptr) DeleteObject(icon.hbmColor);
        if (icon.hbmMask != nullptr) DeleteObject(icon.hbmMask);
        pointerShape.cursor = info.hCursor;
    }

    CP<IDXGISurface1> surface;
    if (!composeTexture || FAILED(composeTexture->QueryInterface(IID_IDXGISurface1, surface.putVoid()))) return;
    HDC dc = nullptr;
    // Discard FALSE: the desktop image under the pointer must stay.
    if (FAILED(surface->GetDC(FALSE, &dc)) || dc == nullptr) return;
    // The hot spot goes where the frame shows the pointer's place on the
    // desktop; on a rotated monitor the shape turns with the picture.
    const POINT at = framePoint(desktopRotation, desktopWidth, desktopHeight, x - desktopRect.left, y - desktopRect.top);
    DrawIconEx(dc, at.x - pointerShape.hotX, at.y - pointerShape.hotY, info.hCursor, 0, 0, 0, nullptr, DI_NORMAL);
    surface->ReleaseDC(nullptr);
}

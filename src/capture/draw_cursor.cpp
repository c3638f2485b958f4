// Drawing the pointer into the compose texture. The duplication delivers
// the desktop without it, so each picture gets it drawn in from what the
// window system says at the moment of drawing.
#include "app/sender.h"
#include "capture/rotation.h"
#include "capture/turned_pointer.h"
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

    // A turned frame takes the shape turned the other way, made again when
    // the shape or the monitor's rotation changes.
    const bool turn = desktopRotation != DXGI_MODE_ROTATION_IDENTITY;
    TurnedPointer& turned = pointerShape.turned;
    if (info.hCursor != pointerShape.cursor || (turn && turned.rotation() != desktopRotation)) {
        ICONINFO icon{};
        if (!GetIconInfo(info.hCursor, &icon)) return;
        // An upright monitor keeps no turned shape that a later turn of the
        // same shape could take for its own.
        if (!turn) turned.clear();
        const bool made = !turn || turned.make(icon, desktopRotation);
        if (made) {
            pointerShape.hotX = static_cast<int>(icon.xHotspot);
            pointerShape.hotY = static_cast<int>(icon.yHotspot);
        }
        if (icon.hbmColor != nullptr) DeleteObject(icon.hbmColor);
        if (icon.hbmMask != nullptr) DeleteObject(icon.hbmMask);
        // Asked again for the next picture: a shape that cannot be turned
        // is left out rather than drawn turned.
        if (!made) {
            pointerShape.cursor = nullptr;
            return;
        }
        pointerShape.cursor = info.hCursor;
    }

    CP<IDXGISurface1> surface;
    if (!composeTexture || FAILED(composeTexture->QueryInterface(IID_IDXGISurface1, surface.putVoid()))) return;
    HDC dc = nullptr;
    // Discard FALSE: the desktop image under the pointer must stay.
    if (FAILED(surface->GetDC(FALSE, &dc)) || dc == nullptr) return;
    // The hot spot goes where the frame shows the pointer's place on the
    // desktop.
    const POINT at =
        framePoint(desktopRotation, desktopWidth, desktopHeight, x - desktopRect.left, y - desktopRect.top);
    if (turn)
        DrawIconEx(dc, at.x - turned.hotX(), at.y - turned.hotY(), turned.icon(), 0, 0, 0, nullptr, DI_NORMAL);
    else
        DrawIconEx(dc, at.x - pointerShape.hotX, at.y - pointerShape.hotY, info.hCursor, 0, 0, 0, nullptr, DI_NORMAL);
    surface->ReleaseDC(nullptr);
}

// The device context that IDXGISurface1::GetDC makes on a GDI-compatible
// texture (texture_dc.cpp), and through which DrawIconEx draws the pointer
// (gdi_cursor.cpp).
#pragma once

#include <cstdint>

// A device context made by IDXGISurface1::GetDC: the BGRA pixels of the
// texture it was made on, valid until ReleaseDC.
// Whoever draws through it widens the drawn rectangle to the pixels it
// wrote, so that the texture knows them after ReleaseDC.
struct GdiDeviceContext {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t pitch = 0;
    int drawnLeft = 0;
    int drawnTop = 0;
    int drawnRight = 0;
    int drawnBottom = 0;        // nothing drawn while not below drawnTop
    bool wholeSurface = false;  // made with Discard: every row counts as written
};

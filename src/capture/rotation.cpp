#include "capture/rotation.h"

DXGI_MODE_ROTATION frameRotation(const DXGI_OUTDUPL_DESC& desc) {
    switch (desc.Rotation) {
        case DXGI_MODE_ROTATION_ROTATE90:
        case DXGI_MODE_ROTATION_ROTATE180:
        case DXGI_MODE_ROTATION_ROTATE270: return desc.Rotation;
        default: return DXGI_MODE_ROTATION_IDENTITY;
    }
}

bool sideways(DXGI_MODE_ROTATION rotation) {
    return rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270;
}

void uprightSize(DXGI_MODE_ROTATION rotation, int frameWidth, int frameHeight, int& width, int& height) {
    width = sideways(rotation) ? frameHeight : frameWidth;
    height = sideways(rotation) ? frameWidth : frameHeight;
}

POINT framePoint(DXGI_MODE_ROTATION rotation, int frameWidth, int frameHeight, LONG x, LONG y) {
    // The frame turned clockwise by the rotation shows the desktop upright.
    switch (rotation) {
        case DXGI_MODE_ROTATION_ROTATE90: return POINT{y, frameHeight - 1 - x};
        case DXGI_MODE_ROTATION_ROTATE180: return POINT{frameWidth - 1 - x, frameHeight - 1 - y};
        case DXGI_MODE_ROTATION_ROTATE270: return POINT{frameWidth - 1 - y, x};
        default: return POINT{x, y};
    }
}

#include "convert/stream_rotation.h"

#include "app/sender.h"

void setStreamRotation(Sender& s) {
    D3D11_VIDEO_PROCESSOR_ROTATION turn = D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY;
    switch (s.desktopRotation) {
        case DXGI_MODE_ROTATION_ROTATE90: turn = D3D11_VIDEO_PROCESSOR_ROTATION_90; break;
        case DXGI_MODE_ROTATION_ROTATE180: turn = D3D11_VIDEO_PROCESSOR_ROTATION_180; break;
        case DXGI_MODE_ROTATION_ROTATE270: turn = D3D11_VIDEO_PROCESSOR_ROTATION_270; break;
        default: break;
    }
    // Once rotated, a monitor turned back upright must say so too.
    if (turn == D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY && !s.streamRotated) return;
    s.videoContext->VideoProcessorSetStreamRotation(s.videoProcessor.get(), 0,
                                                    turn != D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY, turn);
    s.streamRotated = turn != D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY;
}

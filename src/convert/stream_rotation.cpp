#include "convert/stream_rotation.h"

#include "app/log.h"
#include "app/sender.h"
#include "convert/letterbox.h"

namespace {

// Rotation is optional state, honoured only by a driver that reports the
// cap; told to turn, any other would stretch the frame into the turned
// picture. The frame goes in as it comes, scaled with its aspect ratio
// kept, with black bars.
void showUnturned(Sender& s) {
    if (!s.unturnedWarned) {
        logf("warning: the video processor cannot turn the picture; it is shown as the monitor sends it");
        s.unturnedWarned = true;
    }
    const RECT source{0, 0, s.desktopWidth, s.desktopHeight};
    const RECT dest = letterbox(s.pictureWidth, s.pictureHeight, s.desktopWidth, s.desktopHeight);
    const RECT target{0, 0, s.pictureWidth, s.pictureHeight};
    D3D11_VIDEO_COLOR black{};
    black.RGBA = D3D11_VIDEO_COLOR_RGBA{0.0f, 0.0f, 0.0f, 1.0f};
    s.videoContext->VideoProcessorSetStreamSourceRect(s.videoProcessor.get(), 0, TRUE, &source);
    s.videoContext->VideoProcessorSetStreamDestRect(s.videoProcessor.get(), 0, TRUE, &dest);
    s.videoContext->VideoProcessorSetOutputTargetRect(s.videoProcessor.get(), TRUE, &target);
    s.videoContext->VideoProcessorSetOutputBackgroundColor(s.videoProcessor.get(), FALSE, &black);
}

}  // namespace

void setStreamRotation(Sender& s) {
    D3D11_VIDEO_PROCESSOR_ROTATION turn = D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY;
    switch (s.desktopRotation) {
        case DXGI_MODE_ROTATION_ROTATE90: turn = D3D11_VIDEO_PROCESSOR_ROTATION_90; break;
        case DXGI_MODE_ROTATION_ROTATE180: turn = D3D11_VIDEO_PROCESSOR_ROTATION_180; break;
        case DXGI_MODE_ROTATION_ROTATE270: turn = D3D11_VIDEO_PROCESSOR_ROTATION_270; break;
        default: break;
    }
    if (turn != D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY && !s.processorTurns) {
        showUnturned(s);
        return;
    }
    // Once rotated, a monitor turned back upright must say so too.
    if (turn == D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY && !s.streamRotated) return;
    s.videoContext->VideoProcessorSetStreamRotation(s.videoProcessor.get(), 0,
                                                    turn != D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY, turn);
    s.streamRotated = turn != D3D11_VIDEO_PROCESSOR_ROTATION_IDENTITY;
}

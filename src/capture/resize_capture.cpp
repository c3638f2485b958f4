// Follows a new desktop size: new desktop-sized textures and input view,
// and the video processor's rectangles set so that the new image is scaled,
// aspect kept, into the middle of the unchanged picture with black bars.
// The picture size stays, because the encoder was configured for it once.
#include "app/log.h"
#include "app/sender.h"
#include "capture/desktop_texture_desc.h"
#include "convert/letterbox.h"
#include "capture/rotation.h"
#include "convert/nv12_descriptions.h"
#include "convert/stream_rotation.h"

bool Sender::resizeCapture(bool& changed) {
    changed = false;
    DXGI_OUTDUPL_DESC duplicationDesc{};
    duplication->GetDesc(&duplicationDesc);
    const int width = static_cast<int>(duplicationDesc.ModeDesc.Width);
    const int height = static_cast<int>(duplicationDesc.ModeDesc.Height);
    const DXGI_MODE_ROTATION rotation = frameRotation(duplicationDesc);
    // The monitor's place is read even when its size stayed: one that moved
    // on the desktop is captured where it is now, and the pointer must be
    // drawn where it is on it.
    DXGI_OUTPUT_DESC outputDesc{};
    if (SUCCEEDED(dxgiOutput->GetDesc(&outputDesc))) desktopRect = outputDesc.DesktopCoordinates;
    // The same size (after a lock screen, say): the textures stay.
    if (width == desktopWidth && height == desktopHeight && rotation == desktopRotation) return true;
    int oldWidth = 0, oldHeight = 0, uprightWidth = 0, uprightHeight = 0;
    uprightSize(desktopRotation, desktopWidth, desktopHeight, oldWidth, oldHeight);
    uprightSize(rotation, width, height, uprightWidth, uprightHeight);

    vpInputView.reset();
    composeTexture.reset();
    desktopTexture.reset();
    const D3D11_TEXTURE2D_DESC plain = desktopTextureDesc(width, height, 0);
    if (FAILED(d3dDevice->CreateTexture2D(&plain, nullptr, desktopTexture.put()))) {
        logf("cannot create desktop texture for the new size");
        return false;
    }
    const D3D11_TEXTURE2D_DESC gdi = desktopTextureDesc(width, height, D3D11_RESOURCE_MISC_GDI_COMPATIBLE);
    if (FAILED(d3dDevice->CreateTexture2D(&gdi, nullptr, composeTexture.put()))) {
        logf("cannot create compose texture for the new size");
        return false;
    }
    const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc = inputViewDesc();
    if (FAILED(videoDevice->CreateVideoProcessorInputView(composeTexture.get(), vpEnumerator.get(), &inDesc,
                                                          vpInputView.put()))) {
        logf("no input view for the new size");
        return false;
    }

    // The source rectangle is in the frame's orientation, the destination
    // in the turned picture's.
    const RECT source{0, 0, width, height};
    const RECT dest = letterbox(pictureWidth, pictureHeight, uprightWidth, uprightHeight);
    const RECT target{0, 0, pictureWidth, pictureHeight};
    D3D11_VIDEO_COLOR black{};
    black.RGBA = D3D11_VIDEO_COLOR_RGBA{0.0f, 0.0f, 0.0f, 1.0f};
    videoContext->VideoProcessorSetStreamSourceRect(videoProcessor.get(), 0, TRUE, &source);
    videoContext->VideoProcessorSetStreamDestRect(videoProcessor.get(), 0, TRUE, &dest);
    videoContext->VideoProcessorSetOutputTargetRect(videoProcessor.get(), TRUE, &target);
    videoContext->VideoProcessorSetOutputBackgroundColor(videoProcessor.get(), FALSE, &black);
    desktopRotation = rotation;
    setStreamRotation(*this);

    logf("screen size changed from %dx%d to %dx%d: scaled into the %dx%d picture", oldWidth, oldHeight, uprightWidth,
         uprightHeight, pictureWidth, pictureHeight);
    desktopWidth = width;
    desktopHeight = height;
    changed = true;
    return true;
}

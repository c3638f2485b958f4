// The video processor that turns each composed desktop image into an NV12
// picture, and the two ways the pictures reach the encoder: straight from a
// ring of four GPU textures (zero-copy), or through one render target and a
// staging texture read by the CPU (readback). The readback objects are made
// in every case, because an encoder may refuse GPU textures later on.
#include "app/log.h"
#include "app/sender.h"
#include "convert/nv12_descriptions.h"
#include "convert/stream_rotation.h"
#include "convert/zero_copy.h"

namespace {

// The processor is told the picture size for both sides: the desktop size
// can change later, and the processor is made only once.
D3D11_VIDEO_PROCESSOR_CONTENT_DESC contentDesc(int width, int height, int fps) {
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC desc{};
    desc.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    desc.InputFrameRate = DXGI_RATIONAL{static_cast<UINT>(fps), 1};
    desc.InputWidth = static_cast<UINT>(width);
    desc.InputHeight = static_cast<UINT>(height);
    desc.OutputFrameRate = DXGI_RATIONAL{static_cast<UINT>(fps), 1};
    desc.OutputWidth = static_cast<UINT>(width);
    desc.OutputHeight = static_cast<UINT>(height);
    desc.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
    return desc;
}

}  // namespace

bool Sender::initConvert() {
    if (FAILED(d3dDevice->QueryInterface(iidOf<ID3D11VideoDevice>(), videoDevice.putVoid()))) {
        logf("no video device");
        return false;
    }
    if (FAILED(d3dContext->QueryInterface(iidOf<ID3D11VideoContext>(), videoContext.putVoid()))) {
        logf("no video context");
        return false;
    }
    const D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = contentDesc(pictureWidth, pictureHeight, options.fps);
    if (FAILED(videoDevice->CreateVideoProcessorEnumerator(&content, vpEnumerator.put()))) {
        logf("no video processor enumerator");
        return false;
    }
    if (FAILED(videoDevice->CreateVideoProcessor(vpEnumerator.get(), 0, videoProcessor.put()))) {
        logf("no video processor");
        return false;
    }
    // The picture is a copy of the screen: a driver's own noise reduction or
    // edge enhancement would only blur or sharpen the desktop's text.
    videoContext->VideoProcessorSetStreamAutoProcessingMode(videoProcessor.get(), 0, FALSE);
    D3D11_VIDEO_PROCESSOR_CAPS caps{};
    processorTurns = SUCCEEDED(vpEnumerator->GetVideoProcessorCaps(&caps)) &&
                     (caps.FeatureCaps & D3D11_VIDEO_PROCESSOR_FEATURE_CAPS_ROTATION) != 0;
    setStreamRotation(*this);
    {
        // Held only here: the colour spaces stay set in the processor.
        CP<ID3D11VideoContext1> videoContext1;
        if (FAILED(videoContext->QueryInterface(iidOf<ID3D11VideoContext1>(), videoContext1.putVoid()))) {
            logf("warning: colour space control unavailable, colours may be slightly off");
        } else {
            videoContext1->VideoProcessorSetStreamColorSpace1(videoProcessor.get(), 0,
                                                              DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
            videoContext1->VideoProcessorSetOutputColorSpace1(videoProcessor.get(),
                                                              DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
        }
    }
    const D3D11_TEXTURE2D_DESC renderDesc =
        nv12TextureDesc(pictureWidth, pictureHeight, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
    if (FAILED(d3dDevice->CreateTexture2D(&renderDesc, nullptr, nv12Texture.put()))) {
        logf("GPU cannot make NV12 render targets");
        return false;
    }
    const D3D11_TEXTURE2D_DESC stagingDesc =
        nv12TextureDesc(pictureWidth, pictureHeight, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    if (FAILED(d3dDevice->CreateTexture2D(&stagingDesc, nullptr, stagingTexture.put()))) {
        logf("cannot create staging texture");
        return false;
    }
    const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inDesc = inputViewDesc();
    if (FAILED(videoDevice->CreateVideoProcessorInputView(composeTexture.get(), vpEnumerator.get(), &inDesc,
                                                          vpInputView.put()))) {
        logf("no input view");
        return false;
    }
    const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outDesc = outputViewDesc();
    if (FAILED(videoDevice->CreateVideoProcessorOutputView(nv12Texture.get(), vpEnumerator.get(), &outDesc,
                                                           vpOutputView.put()))) {
        logf("no output view");
        return false;
    }
    // The readback path only: no ring, no device manager, nothing to say.
    if (options.copy) return true;
    if (!makeZeroCopy(*this)) {
        zeroCopy = false;
        logf("zero-copy not available; using the readback path");
    }
    return true;
}

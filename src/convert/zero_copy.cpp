// What is made here stays in its member even when a later step fails: the
// Sender owns it until the end either way, and the readback path does not
// need it gone.
#include "convert/zero_copy.h"

#include "app/sender.h"
#include "convert/nv12_descriptions.h"

bool makeZeroCopy(Sender& s) {
    const D3D11_TEXTURE2D_DESC ringDesc = nv12TextureDesc(s.pictureWidth, s.pictureHeight, D3D11_USAGE_DEFAULT,
                                                          D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0);
    const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC viewDesc = outputViewDesc();
    for (int k = 0; k < kRingSize; ++k) {
        if (FAILED(s.d3dDevice->CreateTexture2D(&ringDesc, nullptr, s.ringTextures[k].put()))) return false;
        if (FAILED(s.videoDevice->CreateVideoProcessorOutputView(s.ringTextures[k].get(), s.vpEnumerator.get(),
                                                                 &viewDesc, s.ringViews[k].put())))
            return false;
    }
    {
        // An encoder works on the device from its own threads. A device
        // without the interface is taken as safe already.
        CP<ID3D11Multithread> multithread;
        if (SUCCEEDED(s.d3dDevice->QueryInterface(iidOf<ID3D11Multithread>(), multithread.putVoid())))
            multithread->SetMultithreadProtected(TRUE);
    }
    s.deviceManager.reset();
    if (FAILED(MFCreateDXGIDeviceManager(&s.resetToken, s.deviceManager.put()))) return false;
    if (FAILED(s.deviceManager->ResetDevice(s.d3dDevice.get(), s.resetToken))) return false;
    s.zeroCopy = true;
    return true;
}

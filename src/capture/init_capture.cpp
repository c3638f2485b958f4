// Choosing the monitor, the device on its adapter, the duplication, the
// picture size and the two desktop-sized textures.
#include "app/log.h"
#include "app/sender.h"
#include "capture/desktop_texture_desc.h"
#include "capture/rotation.h"
#include "capture/vendor_label.h"
#include "platform/kernel.h"

namespace {

// Duplication is refused while a secure desktop is shown; about ten
// seconds of retries ride that out without hanging a start-up for good.
constexpr int kDuplicateAttempts = 40;
constexpr DWORD kDuplicateRetryMs = 250;

}  // namespace

bool Sender::initCapture() {
    CP<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, factory.putVoid()))) {
        logf("no DXGI factory");
        return false;
    }

    // Every output of every adapter is visited, chosen or not, so that the
    // listing is complete; once one is chosen no later one is compared.
    CP<IDXGIAdapter1> chosenAdapter;
    bool offScreen = false;
    CP<IDXGIAdapter1> adapter;
    for (UINT i = 0; SUCCEEDED(factory->EnumAdapters1(i, adapter.put())); ++i) {
        DXGI_ADAPTER_DESC1 adapterDesc{};
        adapter->GetDesc1(&adapterDesc);
        CP<IDXGIOutput> output;
        for (UINT j = 0; SUCCEEDED(adapter->EnumOutputs(j, output.put())); ++j) {
            DXGI_OUTPUT_DESC outputDesc{};
            output->GetDesc(&outputDesc);
            const RECT& place = outputDesc.DesktopCoordinates;
            if (options.list) {
                logf("adapter %u (%s): output %u = %s  %ldx%ld", i,
                     logName(adapterDesc.Description).c_str(), j, logName(outputDesc.DeviceName).c_str(),
                     static_cast<long>(place.right - place.left), static_cast<long>(place.bottom - place.top));
            }
            const bool named = !dxgiOutput && _wcsicmp(outputDesc.DeviceName, options.device.c_str()) == 0;
            // A monitor defined beyond the screen's edges has no pixel to
            // show: the tablet would get a black picture and no word why.
            if (named && (place.right <= place.left || place.bottom <= place.top)) {
                offScreen = true;
            } else if (named && SUCCEEDED(output->QueryInterface(IID_IDXGIOutput1, dxgiOutput.putVoid()))) {
                desktopRect = place;
                adapter->AddRef();
                chosenAdapter.attach(adapter.get());
                vendorId = adapterDesc.VendorId;
                adapterLuid = adapterDesc.AdapterLuid;
                logf("capturing %s on adapter %s (%s)", logName(outputDesc.DeviceName).c_str(),
                     logName(adapterDesc.Description).c_str(), vendorLabel(vendorId));
            }
        }
        output.reset();
    }
    adapter.reset();
    factory.reset();

    if (!dxgiOutput) {
        logf(offScreen ? "monitor %s lies outside the screen" : "monitor %s not found",
             logName(options.device.c_str()).c_str());
        return false;
    }

    d3dContext.reset();
    d3dDevice.reset();
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL obtained{};
    HRESULT hr = D3D11CreateDevice(chosenAdapter.get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                   D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, levels, 2,
                                   D3D11_SDK_VERSION, d3dDevice.put(), &obtained, d3dContext.put());
    if (FAILED(hr)) {
        logf("D3D11CreateDevice failed 0x%08lx", statusText(hr));
        return false;
    }

    for (int attempt = 1;; ++attempt) {
        hr = dxgiOutput->DuplicateOutput(d3dDevice.get(), duplication.put());
        if (SUCCEEDED(hr)) break;
        Sleep(kDuplicateRetryMs);
        if (attempt == kDuplicateAttempts) {
            logf("DuplicateOutput failed 0x%08lx", statusText(hr));
            return false;
        }
    }

    DXGI_OUTDUPL_DESC duplDesc{};
    duplication->GetDesc(&duplDesc);
    int width = static_cast<int>(duplDesc.ModeDesc.Width);
    int height = static_cast<int>(duplDesc.ModeDesc.Height);
    // A rotated monitor's frames come in its own orientation; the picture
    // has the desktop's, upright, and so does the line that names its size.
    desktopRotation = frameRotation(duplDesc);
    int uprightWidth = 0, uprightHeight = 0;
    uprightSize(desktopRotation, width, height, uprightWidth, uprightHeight);
    // NV12 pictures need even sizes; the desktop textures keep the exact one.
    pictureWidth = uprightWidth & ~1;
    pictureHeight = uprightHeight & ~1;
    desktopWidth = width;
    desktopHeight = height;
    logf("picture size %dx%d", pictureWidth, pictureHeight);

    D3D11_TEXTURE2D_DESC desc = desktopTextureDesc(desktopWidth, desktopHeight, 0);
    if (FAILED(d3dDevice->CreateTexture2D(&desc, nullptr, desktopTexture.put()))) {
        logf("cannot create desktop texture");
        return false;
    }
    // The compose texture takes the pointer through GDI, so it must be GDI
    // compatible.
    desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
    if (FAILED(d3dDevice->CreateTexture2D(&desc, nullptr, composeTexture.put()))) {
        logf("cannot create compose texture");
        return false;
    }
    return true;
}

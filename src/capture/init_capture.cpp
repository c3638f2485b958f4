// Choosing the monitor, the device on its adapter, the duplication, the
// picture size and the two desktop-sized textures.
#include <vector>

#include "app/log.h"
#include "app/sender.h"
#include "app/stop_request.h"
#include "capture/desktop_texture_desc.h"
#include "capture/duplication_refusal.h"
#include "capture/monitor_places.h"
#include "capture/rotation.h"
#include "capture/start_duplication.h"
#include "platform/kernel.h"

namespace {

// Makes the device on each place's adapter in turn and duplicates the
// monitor on it, until one adapter can. False (logged) when none can, or on
// any refusal other than "not from this adapter".
bool duplicateOnSomePlace(Sender& sender, const std::vector<MonitorPlace>& places) {
    for (std::size_t k = 0;; ++k) {
        const MonitorPlace& chosen = places[k];
        sender.dxgiOutput.reset();
        sender.dxgiOutput.attach(chosen.output.get());
        sender.dxgiOutput->AddRef();
        sender.desktopRect = chosen.place;
        sender.vendorId = chosen.adapterDesc.VendorId;
        sender.adapterLuid = chosen.adapterDesc.AdapterLuid;
        if (!sender.createDevice(chosen.adapter.get())) return false;
        HRESULT hr = duplicateWithRetries(sender);
        if (SUCCEEDED(hr)) return true;
        if (sender.deviceRemoved(hr) || stopRequested()) return false;
        if (hr != DXGI_ERROR_UNSUPPORTED) {
            if (const char* words = duplicationRefusalWords(hr))
                logf("DuplicateOutput failed 0x%08lx: %s", statusText(hr), words);
            else
                logf("DuplicateOutput failed 0x%08lx", statusText(hr));
            return false;
        }
        if (k + 1 == places.size()) {
            // What a process on the discrete GPU of a laptop with two gets:
            // only the GPU the monitor is attached to can duplicate it, and
            // Windows' graphics setting for the program picks its GPU.
            logf(
                "monitor %s cannot be captured from the adapter this program runs on (0x%08lx); the system's "
                "graphics preference for this program decides which adapter that is",
                logName(sender.options.device.c_str()).c_str(), statusText(hr));
            return false;
        }
        logf("adapter %s cannot capture %s (0x%08lx); trying the next adapter that shows it",
             logName(chosen.adapterDesc.Description).c_str(), logName(chosen.deviceName.c_str()).c_str(),
             statusText(hr));
        logCapturing(places[k + 1]);
    }
}

// The desktop textures' size from the duplication's frames, and the
// picture's from that.
void takeSizes(Sender& sender) {
    DXGI_OUTDUPL_DESC duplDesc{};
    sender.duplication->GetDesc(&duplDesc);
    int width = static_cast<int>(duplDesc.ModeDesc.Width);
    int height = static_cast<int>(duplDesc.ModeDesc.Height);
    // A rotated monitor's frames come in its own orientation; the picture
    // has the desktop's, upright, and so does the line that names its size.
    sender.desktopRotation = frameRotation(duplDesc);
    int uprightWidth = 0, uprightHeight = 0;
    uprightSize(sender.desktopRotation, width, height, uprightWidth, uprightHeight);
    // NV12 pictures need even sizes; the desktop textures keep the exact one.
    sender.pictureWidth = uprightWidth & ~1;
    sender.pictureHeight = uprightHeight & ~1;
    sender.desktopWidth = width;
    sender.desktopHeight = height;
    logf("picture size %dx%d", sender.pictureWidth, sender.pictureHeight);
}

bool createDesktopTextures(Sender& sender) {
    D3D11_TEXTURE2D_DESC desc = desktopTextureDesc(sender.desktopWidth, sender.desktopHeight, 0);
    if (FAILED(sender.d3dDevice->CreateTexture2D(&desc, nullptr, sender.desktopTexture.put()))) {
        logf("cannot create desktop texture");
        return false;
    }
    // The compose texture takes the pointer through GDI, so it must be GDI
    // compatible.
    desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
    if (FAILED(sender.d3dDevice->CreateTexture2D(&desc, nullptr, sender.composeTexture.put()))) {
        logf("cannot create compose texture");
        return false;
    }
    return true;
}

}  // namespace

bool Sender::initCapture() {
    CP<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, factory.putVoid()))) {
        logf("no DXGI factory");
        return false;
    }
    bool offScreen = false;
    const std::vector<MonitorPlace> places = findMonitorPlaces(*factory.get(), options, offScreen);
    // Kept: a lost capture asks it whether the monitors have changed since.
    dxgiFactory = std::move(factory);
    if (places.empty()) {
        logf(offScreen ? "monitor %s lies outside the screen" : "monitor %s not found",
             logName(options.device.c_str()).c_str());
        return false;
    }
    if (!duplicateOnSomePlace(*this, places)) return false;
    takeSizes(*this);
    return createDesktopTextures(*this);
}

bool Sender::createDevice(IDXGIAdapter1* adapter) {
    duplication.reset();
    d3dContext.reset();
    d3dDevice.reset();
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL obtained{};
    HRESULT hr = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                   D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, levels, 2,
                                   D3D11_SDK_VERSION, d3dDevice.put(), &obtained, d3dContext.put());
    if (FAILED(hr)) {
        logf("D3D11CreateDevice failed 0x%08lx", statusText(hr));
        return false;
    }
    return true;
}

// Choosing the monitor, the device on its adapter, the duplication, the
// picture size and the two desktop-sized textures.
#include <string>
#include <vector>

#include "app/log.h"
#include "app/sender.h"
#include "app/stop_request.h"
#include "capture/desktop_texture_desc.h"
#include "capture/duplication_refusal.h"
#include "capture/rotation.h"
#include "capture/start_duplication.h"
#include "capture/vendor_label.h"
#include "platform/kernel.h"

namespace {

// An output that shows the named monitor, on one adapter. On a PC with two
// GPUs the same monitor can be listed under both, and only the adapter it
// is attached to can duplicate it.
struct MonitorPlace {
    CP<IDXGIOutput1> output;
    CP<IDXGIAdapter1> adapter;
    RECT place{};
    DXGI_ADAPTER_DESC1 adapterDesc{};
    std::wstring deviceName;
};

void logCapturing(const MonitorPlace& m) {
    logf("capturing %s on adapter %s (%s)", logName(m.deviceName.c_str()).c_str(),
         logName(m.adapterDesc.Description).c_str(), vendorLabel(m.adapterDesc.VendorId));
}

}  // namespace

bool Sender::initCapture() {
    CP<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_IDXGIFactory1, factory.putVoid()))) {
        logf("no DXGI factory");
        return false;
    }

    // Every output of every adapter is visited, chosen or not, so that the
    // listing is complete. The first output of the name is chosen; later
    // ones of the same name stand by in case its adapter cannot duplicate it.
    std::vector<MonitorPlace> places;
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
            if (_wcsicmp(outputDesc.DeviceName, options.device.c_str()) != 0) continue;
            // A monitor defined beyond the screen's edges has no pixel to
            // show: the tablet would get a black picture and no word why.
            if (place.right <= place.left || place.bottom <= place.top) {
                if (places.empty()) offScreen = true;
                continue;
            }
            MonitorPlace found;
            if (FAILED(output->QueryInterface(IID_IDXGIOutput1, found.output.putVoid()))) continue;
            adapter->AddRef();
            found.adapter.attach(adapter.get());
            found.place = place;
            found.adapterDesc = adapterDesc;
            found.deviceName = outputDesc.DeviceName;
            if (places.empty()) logCapturing(found);
            places.push_back(std::move(found));
        }
        output.reset();
    }
    adapter.reset();
    // Kept: a lost capture asks it whether the monitors have changed since.
    dxgiFactory = std::move(factory);

    if (places.empty()) {
        logf(offScreen ? "monitor %s lies outside the screen" : "monitor %s not found",
             logName(options.device.c_str()).c_str());
        return false;
    }

    HRESULT hr = S_OK;
    for (std::size_t k = 0;; ++k) {
        const MonitorPlace& chosen = places[k];
        dxgiOutput.reset();
        dxgiOutput.attach(chosen.output.get());
        dxgiOutput->AddRef();
        desktopRect = chosen.place;
        vendorId = chosen.adapterDesc.VendorId;
        adapterLuid = chosen.adapterDesc.AdapterLuid;
        if (!createDevice(chosen.adapter.get())) return false;
        hr = duplicateWithRetries(*this);
        if (SUCCEEDED(hr)) break;
        if (deviceRemoved(hr) || stopRequested()) return false;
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
            logf("monitor %s cannot be captured from the adapter this program runs on (0x%08lx); the system's "
                 "graphics preference for this program decides which adapter that is",
                 logName(options.device.c_str()).c_str(), statusText(hr));
            return false;
        }
        logf("adapter %s cannot capture %s (0x%08lx); trying the next adapter that shows it",
             logName(chosen.adapterDesc.Description).c_str(), logName(chosen.deviceName.c_str()).c_str(),
             statusText(hr));
        logCapturing(places[k + 1]);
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

#include "capture/monitor_places.h"

#include "app/log.h"
#include "capture/vendor_label.h"
#include "platform/kernel.h"

void logCapturing(const MonitorPlace& m) {
    logf("capturing %s on adapter %s (%s)", logName(m.deviceName.c_str()).c_str(),
         logName(m.adapterDesc.Description).c_str(), vendorLabel(m.adapterDesc.VendorId));
}

std::vector<MonitorPlace> findMonitorPlaces(IDXGIFactory1& factory, const Options& options, bool& offScreen) {
    // Every output of every adapter is visited, chosen or not, so that the
    // listing is complete. The first output of the name is chosen; later
    // ones of the same name stand by in case its adapter cannot duplicate it.
    std::vector<MonitorPlace> places;
    offScreen = false;
    CP<IDXGIAdapter1> adapter;
    for (UINT i = 0; SUCCEEDED(factory.EnumAdapters1(i, adapter.put())); ++i) {
        DXGI_ADAPTER_DESC1 adapterDesc{};
        adapter->GetDesc1(&adapterDesc);
        CP<IDXGIOutput> output;
        for (UINT j = 0; SUCCEEDED(adapter->EnumOutputs(j, output.put())); ++j) {
            DXGI_OUTPUT_DESC outputDesc{};
            output->GetDesc(&outputDesc);
            const RECT& place = outputDesc.DesktopCoordinates;
            if (options.list) {
                logf("adapter %u (%s): output %u = %s  %ldx%ld", i, logName(adapterDesc.Description).c_str(), j,
                     logName(outputDesc.DeviceName).c_str(), static_cast<long>(place.right - place.left),
                     static_cast<long>(place.bottom - place.top));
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
    return places;
}

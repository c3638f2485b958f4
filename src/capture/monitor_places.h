// Choosing the output to capture: the outputs that show the named monitor,
// each with its adapter, in the order DXGI lists them.
#pragma once

#include <string>
#include <vector>

#include "app/com_ptr.h"
#include "app/options.h"
#include "platform/dxgi.h"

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

// The places of options.device, the first one logged as the one captured;
// with options.list every output is logged too. Empty when there is none,
// and then `offScreen` says whether the monitor was found but lies outside
// the screen.
std::vector<MonitorPlace> findMonitorPlaces(IDXGIFactory1& factory, const Options& options, bool& offScreen);

// The line naming the monitor and adapter that capture now tries.
void logCapturing(const MonitorPlace& m);

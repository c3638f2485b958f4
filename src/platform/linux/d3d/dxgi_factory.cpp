// CreateDXGIFactory1: the X server's display as one adapter with one output
// per active monitor, unless a test has put its own world in place.
#include "platform/dxgi_backend.h"
#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/linux/d3d/dxgi_tree.h"
#include "platform/linux/x11/dxgi_x_output.h"
#include "platform/linux/x11/x_gpu_vendor.h"
#include "platform/linux/x11/x_monitors.h"

namespace platform::dxgi {

namespace {

FactoryBackend* installed = nullptr;

std::wstring wideFrom(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return wide;
}

Factory* xFactory() {
    auto* factory = new Factory();
    // No reachable display: a factory without adapters, as on a machine
    // without a desktop.
    std::shared_ptr<x::Connection> connection = x::Connection::open();
    if (connection == nullptr) return factory;
    auto* adapter = new Adapter(L"X display " + wideFrom(x::displayName()), x::gpuVendorId());
    for (const x::Monitor& monitor : x::activeMonitors(*connection)) adapter->addOutput(new XOutput(connection, monitor));
    factory->addAdapter(adapter);
    return factory;
}

}  // namespace

void setFactoryBackend(FactoryBackend* backend) { installed = backend; }
FactoryBackend* factoryBackend() { return installed; }

}  // namespace platform::dxgi

HRESULT CreateDXGIFactory1(REFIID riid, void** factory) {
    if (factory == nullptr) return E_INVALIDARG;
    *factory = nullptr;
    if (HRESULT hr = platform::faults::hit("CreateDXGIFactory1")) return hr;
    if (platform::dxgi::FactoryBackend* backend = platform::dxgi::factoryBackend())
        return backend->createFactory(riid, factory);
    platform::dxgi::Factory* made = platform::dxgi::xFactory();
    HRESULT hr = made->QueryInterface(riid, factory);
    made->Release();
    return hr;
}

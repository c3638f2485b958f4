// CreateDXGIFactory1: the capture source's monitors as one adapter with its
// outputs, unless a test has put its own world in place.
#include "platform/dxgi_backend.h"
#include "platform/faults.h"
#include "platform/linux/d3d/capture_source.h"
#include "platform/linux/d3d/dxgi_tree.h"

namespace platform::dxgi {

namespace {

FactoryBackend* installed = nullptr;

Factory* sourceFactory() {
    auto* factory = new Factory();
    // An unreachable source: a factory without adapters, as on a machine
    // without a desktop.
    std::wstring description;
    UINT vendorId = 0;
    std::vector<IDXGIOutput1*> outputs;
    if (!captureSource().outputs(description, vendorId, outputs)) return factory;
    // The one adapter of the display; Windows never hands out a zero LUID.
    auto* adapter = new Adapter(description, vendorId, LUID{1, 0});
    for (IDXGIOutput1* output : outputs) adapter->addOutput(output);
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
    platform::dxgi::Factory* made = platform::dxgi::sourceFactory();
    HRESULT hr = made->QueryInterface(riid, factory);
    made->Release();
    return hr;
}

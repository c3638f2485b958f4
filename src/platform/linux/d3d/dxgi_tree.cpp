#include "platform/linux/d3d/dxgi_tree.h"

#include "platform/faults.h"

namespace platform::dxgi {

HRESULT OutputBase::QueryInterface(REFIID riid, void** object) {
    if (riid == IID_IDXGIOutput1 && object != nullptr) {
        *object = nullptr;
        if (HRESULT hr = faults::hit("IDXGIOutput::QueryInterface(IDXGIOutput1)")) return hr;
    }
    return ComObject<IDXGIOutput1>::QueryInterface(riid, object);
}

HRESULT OutputBase::queryExtra(REFIID riid, void** object) {
    if (riid == IID_IDXGIOutput) {
        *object = static_cast<IDXGIOutput*>(this);
    } else if (riid == IID_IDXGIObject) {
        *object = static_cast<IDXGIObject*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

Adapter::Adapter(const std::wstring& description, UINT vendorId, LUID luid) {
    copyName(desc_.Description, description);
    desc_.VendorId = vendorId;
    desc_.AdapterLuid = luid;
}

Adapter::~Adapter() {
    for (IDXGIOutput1* output : outputs_) output->Release();
}

HRESULT Adapter::EnumOutputs(UINT index, IDXGIOutput** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (HRESULT hr = faults::hit("IDXGIAdapter::EnumOutputs")) return hr;
    if (index >= outputs_.size()) return DXGI_ERROR_NOT_FOUND;
    outputs_[index]->AddRef();
    *out = outputs_[index];
    return S_OK;
}

HRESULT Adapter::GetDesc1(DXGI_ADAPTER_DESC1* desc) {
    if (desc == nullptr) return E_INVALIDARG;
    if (HRESULT hr = faults::hit("IDXGIAdapter1::GetDesc1")) return hr;
    *desc = desc_;
    return S_OK;
}

HRESULT Adapter::queryExtra(REFIID riid, void** object) {
    if (riid == IID_IDXGIAdapter) {
        *object = static_cast<IDXGIAdapter*>(this);
    } else if (riid == IID_IDXGIObject) {
        *object = static_cast<IDXGIObject*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

Factory::~Factory() {
    for (Adapter* adapter : adapters_) adapter->Release();
}

HRESULT Factory::EnumAdapters1(UINT index, IDXGIAdapter1** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (HRESULT hr = faults::hit("IDXGIFactory1::EnumAdapters1")) return hr;
    if (index >= adapters_.size()) return DXGI_ERROR_NOT_FOUND;
    adapters_[index]->AddRef();
    *out = adapters_[index];
    return S_OK;
}

HRESULT Factory::queryExtra(REFIID riid, void** object) {
    if (riid == IID_IDXGIFactory) {
        *object = static_cast<IDXGIFactory*>(this);
    } else if (riid == IID_IDXGIObject) {
        *object = static_cast<IDXGIObject*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

}  // namespace platform::dxgi

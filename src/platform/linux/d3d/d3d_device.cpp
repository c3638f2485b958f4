// The Direct3D 11 device and its immediate context over system memory.
#include <mutex>

#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/linux/d3d/device_adapter.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/d3d/video_seam.h"

namespace platform::d3d {

namespace {

class Context;

class Device final : public ComObject<ID3D11Device, ID3D11Multithread> {
public:
    explicit Device(D3D_FEATURE_LEVEL level);

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture) override {
        if (texture == nullptr || desc == nullptr) return E_INVALIDARG;
        *texture = nullptr;
        if (HRESULT hr = faults::hit("ID3D11Device::CreateTexture2D")) return hr;
        Texture* made = Texture::create(*desc, initialData);
        if (made == nullptr) return E_INVALIDARG;
        *texture = made;
        return S_OK;
    }

    void GetImmediateContext(ID3D11DeviceContext** context) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return level_; }
    // Memory does not go away; a test names the reason of a removal it
    // plays through the fault plan.
    HRESULT GetDeviceRemovedReason() override { return faults::hit("ID3D11Device::GetDeviceRemovedReason"); }

    void Enter() override { lock_.lock(); }
    void Leave() override { lock_.unlock(); }
    BOOL SetMultithreadProtected(BOOL protect) override {
        BOOL before = protected_;
        protected_ = protect;
        return before;
    }
    BOOL GetMultithreadProtected() override { return protected_; }

    // ID3D11Multithread is one of the device's own interfaces, found before
    // queryExtra is asked, so its fault is checked here.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_ID3D11Multithread && object != nullptr) {
            *object = nullptr;
            if (HRESULT hr = faults::hit("ID3D11Device::QueryInterface(ID3D11Multithread)")) return hr;
        }
        return ComObject::QueryInterface(riid, object);
    }

    Context* context = nullptr;  // owned: one reference held by the device
    // The adapter the device was made on, when one was named.
    bool hasAdapter = false;
    LUID adapter{};

protected:
    ~Device() override;
    HRESULT queryExtra(REFIID riid, void** object) override {
        if (riid == IID_ID3D11VideoDevice) {
            if (HRESULT hr = faults::hit("ID3D11Device::QueryInterface(ID3D11VideoDevice)")) return hr;
            ID3D11VideoDevice* video = video::createVideoDevice(this);
            if (video == nullptr) return E_NOINTERFACE;
            *object = video;
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    D3D_FEATURE_LEVEL level_;
    std::recursive_mutex lock_;
    BOOL protected_ = FALSE;
};

class Context final : public ComObject<ID3D11DeviceContext> {
public:
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override {
        faults::hit("ID3D11DeviceContext::CopyResource");
        Texture* to = textureFrom(destination);
        Texture* from = textureFrom(source);
        if (to == nullptr || from == nullptr || to == from) return;
        const D3D11_TEXTURE2D_DESC& a = to->desc();
        const D3D11_TEXTURE2D_DESC& b = from->desc();
        // Like the GPU, a copy between resources of different size or format
        // does nothing.
        if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format) return;
        to->copyFrom(*from);
    }

    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT,
                D3D11_MAPPED_SUBRESOURCE* mapped) override {
        if (mapped != nullptr) *mapped = D3D11_MAPPED_SUBRESOURCE{};
        if (HRESULT hr = faults::hit("ID3D11DeviceContext::Map")) return hr;
        Texture* texture = textureFrom(resource);
        if (texture == nullptr || mapped == nullptr || subresource != 0) return E_INVALIDARG;
        const D3D11_TEXTURE2D_DESC& d = texture->desc();
        bool wantsRead = mapType == D3D11_MAP_READ || mapType == D3D11_MAP_READ_WRITE;
        bool wantsWrite = mapType != D3D11_MAP_READ;
        if (d.Usage != D3D11_USAGE_STAGING && d.Usage != D3D11_USAGE_DYNAMIC) return E_INVALIDARG;
        if (wantsRead && (d.CPUAccessFlags & D3D11_CPU_ACCESS_READ) == 0) return E_INVALIDARG;
        if (wantsWrite && (d.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) == 0) return E_INVALIDARG;
        if (texture->mapped) return DXGI_ERROR_INVALID_CALL;
        texture->mapped = true;
        // A mapping for reading only writes nothing, so it leaves the
        // texture's record of written rows (and the partial copies it
        // allows) intact.
        mapped->pData = wantsWrite ? texture->writableData() : const_cast<std::uint8_t*>(texture->data());
        mapped->RowPitch = texture->rowPitch();
        mapped->DepthPitch = static_cast<UINT>(texture->size());
        return S_OK;
    }

    void Unmap(ID3D11Resource* resource, UINT) override {
        if (Texture* texture = textureFrom(resource)) texture->mapped = false;
    }

    void Flush() override {}

protected:
    HRESULT queryExtra(REFIID riid, void** object) override {
        if (riid == IID_ID3D11VideoContext || riid == IID_ID3D11VideoContext1) {
            const char* call = riid == IID_ID3D11VideoContext
                                   ? "ID3D11DeviceContext::QueryInterface(ID3D11VideoContext)"
                                   : "ID3D11DeviceContext::QueryInterface(ID3D11VideoContext1)";
            if (HRESULT hr = faults::hit(call)) return hr;
            ID3D11VideoContext1* video = video::createVideoContext(this);
            if (video == nullptr) return E_NOINTERFACE;
            *object = riid == IID_ID3D11VideoContext ? static_cast<ID3D11VideoContext*>(video) : video;
            return S_OK;
        }
        if (riid == IID_ID3D11DeviceChild) {
            *object = static_cast<ID3D11DeviceChild*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
};

Device::Device(D3D_FEATURE_LEVEL level) : level_(level) { context = new Context(); }
Device::~Device() { context->Release(); }

void Device::GetImmediateContext(ID3D11DeviceContext** out) {
    if (out == nullptr) return;
    context->AddRef();
    *out = context;
}

}  // namespace

bool deviceAdapterLuid(IUnknown* device, LUID& luid) {
    auto* made = dynamic_cast<Device*>(device);
    if (made == nullptr || !made->hasAdapter) return false;
    luid = made->adapter;
    return true;
}

}  // namespace platform::d3d

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context) {
    if (device != nullptr) *device = nullptr;
    if (context != nullptr) *context = nullptr;
    if (HRESULT hr = platform::faults::hit("D3D11CreateDevice")) return hr;
    if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    // With an explicit adapter the driver type must be UNKNOWN, as on Windows.
    if (adapter != nullptr && driverType != D3D_DRIVER_TYPE_UNKNOWN) return E_INVALIDARG;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    if (featureLevels != nullptr && featureLevelCount > 0) {
        bool found = false;
        for (UINT i = 0; i < featureLevelCount && !found; ++i) {
            if (featureLevels[i] <= D3D_FEATURE_LEVEL_11_1) {
                level = featureLevels[i];
                found = true;
            }
        }
        if (!found) return E_INVALIDARG;
    }
    if (featureLevel != nullptr) *featureLevel = level;
    auto* made = new platform::d3d::Device(level);
    // DXGI duplicates an output only for a device of the output's own
    // adapter, so the device remembers which one it is.
    IDXGIAdapter1* adapter1 = nullptr;
    if (adapter != nullptr &&
        SUCCEEDED(adapter->QueryInterface(IID_IDXGIAdapter1, reinterpret_cast<void**>(&adapter1)))) {
        DXGI_ADAPTER_DESC1 desc{};
        if (SUCCEEDED(adapter1->GetDesc1(&desc))) {
            made->hasAdapter = true;
            made->adapter = desc.AdapterLuid;
        }
        adapter1->Release();
    }
    if (context != nullptr) made->GetImmediateContext(context);
    if (device != nullptr) {
        *device = made;
    } else {
        made->Release();
    }
    return S_OK;
}

// The Media Foundation DXGI device manager: it holds the Direct3D device
// that the program shares with an encoder, hands out handles to it, and
// lets one handle at a time lock the device. Encoders call it from their
// own threads, so every method takes the manager's mutex.
//
// A handle is a small number, never 0. ResetDevice makes every open handle
// stale: using one then fails with MF_E_DXGI_NEW_VIDEO_DEVICE until it is
// closed and a new one opened, as the platform documents. A handle that
// asks to lock the device it already holds is refused at once rather than
// left to wait for itself.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/d3d11.h"
#include "platform/faults.h"
#include "platform/linux/mf/mf_journal.h"
#include "platform/mfobjects.h"

namespace platform::mf {

namespace {

class DeviceManager final : public ComObject<IMFDXGIDeviceManager> {
public:
    explicit DeviceManager(UINT token) : token_(token) {}

    HRESULT ResetDevice(IUnknown* device, UINT resetToken) override {
        if (HRESULT hr = faults::hit("IMFDXGIDeviceManager::ResetDevice")) return hr;
        if (device == nullptr) return E_POINTER;
        if (resetToken != token_) return E_INVALIDARG;
        ID3D11Device* d3d = nullptr;
        if (FAILED(device->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&d3d)))) return E_NOINTERFACE;
        std::lock_guard<std::mutex> lock(mutex_);
        if (device_ != nullptr) device_->Release();
        device_ = d3d;
        ++generation_;
        lockedBy_ = 0;
        unlocked_.notify_all();
        return S_OK;
    }

    HRESULT OpenDeviceHandle(HANDLE* handle) override {
        if (handle == nullptr) return E_POINTER;
        *handle = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        if (device_ == nullptr) return MF_E_DXGI_DEVICE_NOT_INITIALIZED;
        const std::uintptr_t id = nextHandle_++;
        handles_[id] = generation_;
        *handle = reinterpret_cast<HANDLE>(id);
        return S_OK;
    }

    HRESULT CloseDeviceHandle(HANDLE handle) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = handles_.find(idOf(handle));
        if (found == handles_.end()) return E_HANDLE;
        if (lockedBy_ == found->first) {
            lockedBy_ = 0;
            unlocked_.notify_all();
        }
        handles_.erase(found);
        return S_OK;
    }

    HRESULT GetVideoService(HANDLE handle, REFIID riid, void** service) override {
        if (service == nullptr) return E_POINTER;
        *service = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        if (HRESULT hr = check(handle)) return hr;
        return device_->QueryInterface(riid, service);
    }

    HRESULT LockDevice(HANDLE handle, REFIID riid, void** object, BOOL block) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        std::unique_lock<std::mutex> lock(mutex_);
        if (HRESULT hr = check(handle)) return hr;
        const std::uintptr_t id = idOf(handle);
        if (lockedBy_ == id) return MF_E_DXGI_VIDEO_DEVICE_LOCKED;
        if (lockedBy_ != 0 && !block) return MF_E_DXGI_VIDEO_DEVICE_LOCKED;
        unlocked_.wait(lock, [&] { return lockedBy_ == 0 || check(handle) != S_OK; });
        // The device may have been reset, or the handle closed, meanwhile.
        if (HRESULT hr = check(handle)) return hr;
        HRESULT hr = device_->QueryInterface(riid, object);
        if (SUCCEEDED(hr)) lockedBy_ = id;
        return hr;
    }

    HRESULT UnlockDevice(HANDLE handle, BOOL) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handles_.find(idOf(handle)) == handles_.end()) return E_HANDLE;
        if (lockedBy_ != idOf(handle)) return E_INVALIDARG;
        lockedBy_ = 0;
        unlocked_.notify_all();
        return S_OK;
    }

    HRESULT TestDevice(HANDLE handle) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return check(handle);
    }

protected:
    ~DeviceManager() override {
        if (device_ != nullptr) device_->Release();
    }

private:
    static std::uintptr_t idOf(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

    // With the mutex held: S_OK for an open handle on the current device.
    HRESULT check(HANDLE handle) const {
        auto found = handles_.find(idOf(handle));
        if (found == handles_.end()) return E_HANDLE;
        if (device_ == nullptr) return MF_E_DXGI_DEVICE_NOT_INITIALIZED;
        if (found->second != generation_) return MF_E_DXGI_NEW_VIDEO_DEVICE;
        return S_OK;
    }

    const UINT token_;
    LiveObject live_;
    std::mutex mutex_;
    std::condition_variable unlocked_;
    ID3D11Device* device_ = nullptr;
    std::uint64_t generation_ = 0;
    std::map<std::uintptr_t, std::uint64_t> handles_;  // handle -> generation it was opened for
    std::uintptr_t nextHandle_ = 1;
    std::uintptr_t lockedBy_ = 0;
};

// Tokens differ from manager to manager, and from run to run, so that a
// caller that mixes up tokens is refused rather than lucky.
UINT newToken() {
    static std::mutex mutex;
    static std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
    std::lock_guard<std::mutex> lock(mutex);
    UINT token = 0;
    while (token == 0) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        token = static_cast<UINT>(state >> 16);
    }
    return token;
}

}  // namespace

}  // namespace platform::mf

HRESULT MFCreateDXGIDeviceManager(UINT* resetToken, IMFDXGIDeviceManager** manager) {
    if (resetToken == nullptr || manager == nullptr) return E_POINTER;
    *manager = nullptr;
    if (HRESULT hr = platform::faults::hit("MFCreateDXGIDeviceManager")) return hr;
    *resetToken = platform::mf::newToken();
    *manager = new platform::mf::DeviceManager(*resetToken);
    return S_OK;
}

// What the layer's H.264 encoder transforms have in common: their attribute
// store, media types, stream descriptions, ICodecAPI, the device manager and
// the engine that is opened (again) whenever the settings have changed. The
// synchronous and the asynchronous transform add the streaming part.
#pragma once

#include <memory>
#include <mutex>

#include "platform/faults.h"
#include "platform/linux/encoders/encoder_engine.h"
#include "platform/linux/encoders/mf_encoder_config.h"
#include "platform/linux/encoders/mf_encoder_samples.h"

namespace platform::mf {

template <typename... Extra>
class EncoderTransformBase : public ComObject<IMFTransform, ICodecAPI, Extra...> {
    using Base = ComObject<IMFTransform, ICodecAPI, Extra...>;

public:
    // The program branches on whether a transform has these interfaces, so
    // tests can take them away.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        const char* call = nullptr;
        if (riid == IID_ICodecAPI) call = "IMFTransform::QueryInterface(ICodecAPI)";
        if (riid == IID_IMFMediaEventGenerator) call = "IMFTransform::QueryInterface(IMFMediaEventGenerator)";
        if (call != nullptr) {
            if (HRESULT hr = faults::hit(call)) {
                if (object != nullptr) *object = nullptr;
                return hr;
            }
        }
        return Base::QueryInterface(riid, object);
    }

    HRESULT GetAttributes(IMFAttributes** attributes) override {
        if (attributes == nullptr) return E_POINTER;
        *attributes = nullptr;
        if (HRESULT hr = faults::hit("IMFTransform::GetAttributes")) return hr;
        attributes_->AddRef();
        *attributes = attributes_;
        return S_OK;
    }
    HRESULT GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) override {
        if (HRESULT hr = gate()) return hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        return config_.inputStreamInfo(info);
    }
    HRESULT GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override {
        if (HRESULT hr = gate()) return hr;
        if (HRESULT hr = faults::hit("IMFTransform::GetOutputStreamInfo")) return hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        return config_.outputStreamInfo(outputFlags(), info);
    }
    HRESULT SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (HRESULT hr = gate()) return hr;
        if (HRESULT hr = faults::hit("IMFTransform::SetInputType")) return hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        return config_.setInputType(type, flags);
    }
    HRESULT SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override {
        if (HRESULT hr = gate()) return hr;
        if (HRESULT hr = faults::hit("IMFTransform::SetOutputType")) return hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        return config_.setOutputType(type, flags);
    }
    HRESULT GetInputCurrentType(DWORD stream, IMFMediaType** type) override {
        if (HRESULT hr = gate()) return hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        return config_.inputCurrentType(type);
    }
    // The parameter sets are known once the engine is open; asking for the
    // current type opens it, so they can be announced before the first
    // picture.
    HRESULT GetOutputCurrentType(DWORD stream, IMFMediaType** type) override {
        if (HRESULT hr = gate()) return hr;
        if (HRESULT hr = faults::hit("IMFTransform::GetOutputCurrentType")) return hr;
        if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
        std::lock_guard<std::mutex> hold(engineLock_);
        std::vector<std::uint8_t> sets;
        if (config_.hasOutputType() && SUCCEEDED(ensureOpenLocked())) sets = engine_->parameterSets();
        return config_.outputCurrentType(sets, type);
    }

    HRESULT IsSupported(const GUID* api) override { return config_.isSupported(api); }
    HRESULT GetValue(const GUID* api, VARIANT* value) override { return config_.getValue(api, value); }
    HRESULT SetValue(const GUID* api, VARIANT* value) override {
        if (HRESULT hr = faults::hit("ICodecAPI::SetValue")) return hr;
        return config_.setValue(api, value);
    }

    // Pictures are read on the thread that encodes them; tests and the
    // benchmark may fix the thread count of the library.
    void setThreads(int threads) { config_.setThreads(threads); }

protected:
    explicit EncoderTransformBase(std::unique_ptr<EncoderEngine> engine) : engine_(std::move(engine)) {}
    ~EncoderTransformBase() override {
        attributes_->Release();
        if (deviceManager_ != nullptr) deviceManager_->Release();
    }

    // S_OK when the transform may be used (the asynchronous one must be
    // unlocked first).
    virtual HRESULT gate() { return S_OK; }
    virtual DWORD outputFlags() const { return 0; }

    // Opens the engine for the current settings unless it is already open
    // for them. `engineLock_` must be held.
    HRESULT ensureOpenLocked() {
        if (!config_.hasOutputType()) return MF_E_TRANSFORM_TYPE_NOT_SET;
        UINT32 lowLatency = 0;
        attributes_->attributeMap().getUINT32(MF_LOW_LATENCY, &lowLatency);
        EncoderSettings wanted = config_.settings(lowLatency != 0);
        if (engine_->isOpen() && wanted == opened_) return S_OK;
        HRESULT hr = engine_->open(wanted);
        if (SUCCEEDED(hr)) opened_ = wanted;
        return hr;
    }

    // MFT_MESSAGE_SET_D3D_MANAGER: the pictures are our textures, which the
    // transform reads where they are, so any device manager will do; null
    // takes it back. What is not a device manager is refused.
    HRESULT setDeviceManager(ULONG_PTR param) {
        IMFDXGIDeviceManager* manager = nullptr;
        if (param != 0) {
            auto* unknown = reinterpret_cast<IUnknown*>(param);
            HRESULT hr = unknown->QueryInterface(IID_IMFDXGIDeviceManager, reinterpret_cast<void**>(&manager));
            if (FAILED(hr)) return hr;
        }
        if (deviceManager_ != nullptr) deviceManager_->Release();
        deviceManager_ = manager;
        return S_OK;
    }

    EncoderConfig config_;
    AttributeStore* attributes_ = new AttributeStore();
    // Guards the engine, the settings it was opened with and the device
    // manager: an asynchronous transform's worker encodes while the caller
    // may open, flush or change them.
    std::mutex engineLock_;
    std::unique_ptr<EncoderEngine> engine_;
    EncoderSettings opened_;
    IMFDXGIDeviceManager* deviceManager_ = nullptr;
};

}  // namespace platform::mf

#include "platform/linux/mf/mf_activate.h"

#include "platform/faults.h"
#include "platform/linux/mf/mf_journal.h"

namespace platform::mf {

TransformActivate::TransformActivate(const RegisteredTransform& entry) : create_(entry.create) {
    map_.set(MFT_FRIENDLY_NAME_Attribute, entry.friendlyName);
    if (entry.async) map_.set(MF_TRANSFORM_ASYNC, UINT32{1});
}

TransformActivate::~TransformActivate() {
    if (made_ != nullptr) made_->Release();
}

HRESULT TransformActivate::ActivateObject(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (HRESULT hr = faults::hit("IMFActivate::ActivateObject")) return hr;
    std::lock_guard<std::mutex> hold(lock_);
    if (made_ == nullptr) {
        if (!create_) return E_NOTIMPL;
        HRESULT hr = create_(&made_);
        if (FAILED(hr)) {
            made_ = nullptr;
            return hr;
        }
        if (made_ == nullptr) return E_UNEXPECTED;
    }
    return made_->QueryInterface(riid, object);
}

void TransformActivate::letGoOfTransform() {
    IMFTransform* gone = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::swap(gone, made_);
    }
    if (gone != nullptr) gone->Release();
}

HRESULT TransformActivate::ShutdownObject() {
    letGoOfTransform();
    record("IMFActivate::ShutdownObject");
    return S_OK;
}

HRESULT TransformActivate::DetachObject() {
    letGoOfTransform();
    return S_OK;
}

}  // namespace platform::mf

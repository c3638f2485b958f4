#include "platform/linux/mf/mf_activate.h"

#include <cstdint>
#include <string>

#include "platform/faults.h"
#include "platform/linux/mf/mf_journal.h"

namespace platform::mf {

namespace {

// A class ID of the entry's own, the same for every enumeration, as a
// registered transform's is.
GUID classOf(const std::string& id) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the entry's id
    for (unsigned char c : id) hash = (hash ^ c) * 1099511628211ull;
    GUID clsid{0x76796d00, 0, 0, {}};
    for (int i = 0; i < 8; ++i) clsid.Data4[i] = static_cast<unsigned char>(hash >> (8 * i));
    return clsid;
}

}  // namespace

TransformActivate::TransformActivate(const RegisteredTransform& entry) : create_(entry.create) {
    map_.set(MFT_FRIENDLY_NAME_Attribute, entry.friendlyName);
    if (entry.async) map_.set(MF_TRANSFORM_ASYNC, UINT32{1});
    // Every enumeration makes new activation objects; these say which
    // transform one stands for, as Windows' do: a hardware transform by its
    // device's symbolic link, a software one by its class.
    if ((entry.kind & MFT_ENUM_FLAG_HARDWARE) != 0)
        map_.set(MFT_ENUM_HARDWARE_URL_Attribute,
                 std::wstring(L"\\?\vym#") + std::wstring(entry.id.begin(), entry.id.end()));
    else
        map_.set(MFT_TRANSFORM_CLSID_Attribute, classOf(entry.id));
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

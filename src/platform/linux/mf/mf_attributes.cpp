#include "platform/linux/mf/mf_attributes.h"

#include "platform/faults.h"
#include "platform/kernel.h"

namespace platform::mf {

AttributeMap::AttributeMap(const AttributeMap& other) {
    std::lock_guard<std::mutex> hold(other.lock_);
    items_ = other.items_;
}

AttributeMap& AttributeMap::operator=(const AttributeMap& other) {
    if (this != &other) copyFrom(other);
    return *this;
}

void AttributeMap::copyFrom(const AttributeMap& other) {
    if (this == &other) return;
    std::map<GUID, Value, GuidLess> copy;
    {
        std::lock_guard<std::mutex> hold(other.lock_);
        copy = other.items_;
    }
    std::lock_guard<std::mutex> hold(lock_);
    items_.swap(copy);
}

namespace {
template <typename T, typename Map>
HRESULT find(const Map& items, REFGUID key, const T** value) {
    auto it = items.find(key);
    if (it == items.end()) return MF_E_ATTRIBUTENOTFOUND;
    *value = std::get_if<T>(&it->second);
    return *value != nullptr ? S_OK : MF_E_INVALIDTYPE;
}
}  // namespace

HRESULT AttributeMap::getUINT32(REFGUID key, UINT32* value) const {
    if (value == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    const UINT32* found = nullptr;
    HRESULT hr = find(items_, key, &found);
    if (SUCCEEDED(hr)) *value = *found;
    return hr;
}

HRESULT AttributeMap::getUINT64(REFGUID key, UINT64* value) const {
    if (value == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    const UINT64* found = nullptr;
    HRESULT hr = find(items_, key, &found);
    if (SUCCEEDED(hr)) *value = *found;
    return hr;
}

HRESULT AttributeMap::getGUID(REFGUID key, GUID* value) const {
    if (value == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    const GUID* found = nullptr;
    HRESULT hr = find(items_, key, &found);
    if (SUCCEEDED(hr)) *value = *found;
    return hr;
}

HRESULT AttributeMap::getBlobSize(REFGUID key, UINT32* size) const {
    if (size == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    const std::vector<UINT8>* found = nullptr;
    HRESULT hr = find(items_, key, &found);
    if (SUCCEEDED(hr)) *size = static_cast<UINT32>(found->size());
    return hr;
}

HRESULT AttributeMap::getBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* blobSize) const {
    if (buffer == nullptr && bufferSize != 0) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    const std::vector<UINT8>* found = nullptr;
    HRESULT hr = find(items_, key, &found);
    if (FAILED(hr)) return hr;
    // Too small a buffer gets nothing, as on Windows, rather than a cut blob
    // that a caller might mistake for the whole.
    if (found->size() > bufferSize) return hresultOf(0x8007007Au);  // ERROR_INSUFFICIENT_BUFFER
    if (!found->empty()) std::memcpy(buffer, found->data(), found->size());
    if (blobSize != nullptr) *blobSize = static_cast<UINT32>(found->size());
    return S_OK;
}

HRESULT AttributeMap::getBlob(REFGUID key, std::vector<UINT8>* blob) const {
    std::lock_guard<std::mutex> hold(lock_);
    const std::vector<UINT8>* found = nullptr;
    HRESULT hr = find(items_, key, &found);
    if (SUCCEEDED(hr)) *blob = *found;
    return hr;
}

HRESULT AttributeMap::getAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) const {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    const std::wstring* found = nullptr;
    HRESULT hr = find(items_, key, &found);
    if (FAILED(hr)) return hr;
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((found->size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(copy, found->c_str(), found->size() + 1);
    *value = copy;
    if (length != nullptr) *length = static_cast<UINT32>(found->size());
    return S_OK;
}

HRESULT AttributeMap::getUnknown(REFGUID key, REFIID riid, void** object) const {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    const HeldUnknown* found = nullptr;
    HRESULT hr = find(items_, key, &found);
    if (FAILED(hr)) return hr;
    if (found->get() == nullptr) return E_NOINTERFACE;
    return found->get()->QueryInterface(riid, object);
}

void AttributeMap::set(REFGUID key, Value value) {
    // The old value (maybe an interface reference) is released outside the
    // lock, in case its release reaches back into this store.
    Value old = UINT32{0};
    std::lock_guard<std::mutex> hold(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) {
        items_.emplace(key, std::move(value));
    } else {
        old = std::move(it->second);
        it->second = std::move(value);
    }
}

HRESULT AttributeMap::remove(REFGUID key) {
    std::lock_guard<std::mutex> hold(lock_);
    items_.erase(key);
    return S_OK;
}

UINT32 AttributeMap::count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<UINT32>(items_.size());
}

bool AttributeMap::has(REFGUID key) const {
    std::lock_guard<std::mutex> hold(lock_);
    return items_.count(key) != 0;
}

AttributeMap* attributesOf(IUnknown* object) {
    auto* holder = dynamic_cast<AttributeHolder*>(object);
    return holder != nullptr ? &holder->attributeMap() : nullptr;
}

}  // namespace platform::mf

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32) {
    if (attributes == nullptr) return E_POINTER;
    *attributes = nullptr;
    if (HRESULT hr = platform::faults::hit("MFCreateAttributes")) return hr;
    *attributes = new platform::mf::AttributeStore();
    return S_OK;
}

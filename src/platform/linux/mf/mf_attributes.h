// The attribute store behind every Media Foundation object of the layer
// (attribute stores, media types, samples, events, activation objects and
// the transforms' own attributes). Values are kept by key with their type;
// reading a key with another type fails as on Windows (MF_E_INVALIDTYPE), a
// missing key with MF_E_ATTRIBUTENOTFOUND. A lock guards the map because an
// asynchronous encoder reads samples and attributes on its own thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/faults.h"
#include "platform/linux/mf/mf_journal.h"
#include "platform/mfobjects.h"

namespace platform::mf {

// A counted reference to an interface stored as an attribute value.
class HeldUnknown {
public:
    explicit HeldUnknown(IUnknown* p) : p_(p) {
        if (p_ != nullptr) p_->AddRef();
    }
    HeldUnknown(const HeldUnknown& other) : HeldUnknown(other.p_) {}
    HeldUnknown& operator=(const HeldUnknown& other) {
        if (this != &other) {
            HeldUnknown copy(other);
            std::swap(p_, copy.p_);
        }
        return *this;
    }
    ~HeldUnknown() {
        if (p_ != nullptr) p_->Release();
    }
    IUnknown* get() const { return p_; }

private:
    IUnknown* p_;
};

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

class AttributeMap {
public:
    using Value = std::variant<UINT32, UINT64, GUID, std::wstring, std::vector<UINT8>, HeldUnknown>;

    AttributeMap() = default;
    AttributeMap(const AttributeMap& other);
    AttributeMap& operator=(const AttributeMap& other);

    HRESULT getUINT32(REFGUID key, UINT32* value) const;
    HRESULT getUINT64(REFGUID key, UINT64* value) const;
    HRESULT getGUID(REFGUID key, GUID* value) const;
    HRESULT getBlobSize(REFGUID key, UINT32* size) const;
    HRESULT getBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* blobSize) const;
    HRESULT getBlob(REFGUID key, std::vector<UINT8>* blob) const;
    HRESULT getAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) const;
    HRESULT getUnknown(REFGUID key, REFIID riid, void** object) const;
    void set(REFGUID key, Value value);
    HRESULT remove(REFGUID key);
    UINT32 count() const;
    bool has(REFGUID key) const;
    // Replaces this map's items by `other`'s.
    void copyFrom(const AttributeMap& other);

private:
    mutable std::mutex lock_;
    std::map<GUID, Value, GuidLess> items_;
};

// Layer objects that keep their attributes in an AttributeMap; the layer's
// own code reads them through `attributesOf` without passing the fault plan,
// so a test that fails a caller's attribute call does not also break the
// transforms' internal reading of media types.
class AttributeHolder {
public:
    virtual ~AttributeHolder() = default;
    AttributeMap& attributeMap() { return map_; }
    const AttributeMap& attributeMap() const { return map_; }

protected:
    AttributeMap map_;

private:
    LiveObject live_;
};

// The map behind one of the layer's attribute objects, or null when the
// object is some other implementation (a test's own, for example).
AttributeMap* attributesOf(IUnknown* object);

// IMFAttributes over an AttributeMap, for any interface derived from it.
// Each call passes the fault plan as "IMFAttributes::Method".
template <typename Interface, typename... More>
class WithAttributes : public ComObject<Interface, More...>, public AttributeHolder {
public:
    HRESULT GetUINT32(REFGUID key, UINT32* value) override {
        if (HRESULT hr = faults::hit("IMFAttributes::GetUINT32")) return hr;
        return map_.getUINT32(key, value);
    }
    HRESULT GetUINT64(REFGUID key, UINT64* value) override {
        if (HRESULT hr = faults::hit("IMFAttributes::GetUINT64")) return hr;
        return map_.getUINT64(key, value);
    }
    HRESULT GetGUID(REFGUID key, GUID* value) override {
        if (HRESULT hr = faults::hit("IMFAttributes::GetGUID")) return hr;
        return map_.getGUID(key, value);
    }
    HRESULT GetBlobSize(REFGUID key, UINT32* size) override {
        if (HRESULT hr = faults::hit("IMFAttributes::GetBlobSize")) return hr;
        return map_.getBlobSize(key, size);
    }
    HRESULT GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* blobSize) override {
        if (HRESULT hr = faults::hit("IMFAttributes::GetBlob")) return hr;
        return map_.getBlob(key, buffer, bufferSize, blobSize);
    }
    HRESULT GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) override {
        if (HRESULT hr = faults::hit("IMFAttributes::GetAllocatedString")) return hr;
        return map_.getAllocatedString(key, value, length);
    }
    HRESULT GetUnknown(REFGUID key, REFIID riid, void** object) override {
        if (HRESULT hr = faults::hit("IMFAttributes::GetUnknown")) return hr;
        return map_.getUnknown(key, riid, object);
    }
    HRESULT SetUINT32(REFGUID key, UINT32 value) override {
        if (HRESULT hr = faults::hit("IMFAttributes::SetUINT32")) return hr;
        map_.set(key, value);
        return S_OK;
    }
    HRESULT SetUINT64(REFGUID key, UINT64 value) override {
        if (HRESULT hr = faults::hit("IMFAttributes::SetUINT64")) return hr;
        map_.set(key, value);
        return S_OK;
    }
    HRESULT SetGUID(REFGUID key, REFGUID value) override {
        if (HRESULT hr = faults::hit("IMFAttributes::SetGUID")) return hr;
        map_.set(key, value);
        return S_OK;
    }
    HRESULT SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) override {
        if (HRESULT hr = faults::hit("IMFAttributes::SetBlob")) return hr;
        if (buffer == nullptr && size != 0) return E_POINTER;
        map_.set(key, std::vector<UINT8>(buffer, buffer + size));
        return S_OK;
    }
    HRESULT SetString(REFGUID key, LPCWSTR value) override {
        if (HRESULT hr = faults::hit("IMFAttributes::SetString")) return hr;
        if (value == nullptr) return E_POINTER;
        map_.set(key, std::wstring(value));
        return S_OK;
    }
    HRESULT SetUnknown(REFGUID key, IUnknown* object) override {
        if (HRESULT hr = faults::hit("IMFAttributes::SetUnknown")) return hr;
        map_.set(key, HeldUnknown(object));
        return S_OK;
    }
    HRESULT DeleteItem(REFGUID key) override { return map_.remove(key); }
    HRESULT GetCount(UINT32* count) override {
        if (count == nullptr) return E_POINTER;
        *count = map_.count();
        return S_OK;
    }

protected:
    HRESULT queryExtra(REFIID riid, void** object) override {
        if (riid == IID_IMFAttributes) {
            *object = static_cast<IMFAttributes*>(static_cast<Interface*>(this));
            this->AddRef();
            return S_OK;
        }
        return queryMore(riid, object);
    }
    // Further interfaces of a derived object (base interfaces of its own).
    virtual HRESULT queryMore(REFIID, void**) { return E_NOINTERFACE; }
};

// A plain attribute store (MFCreateAttributes).
class AttributeStore final : public WithAttributes<IMFAttributes> {};

}  // namespace platform::mf

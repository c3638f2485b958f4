#include "platform/mf_registry.h"

#include <algorithm>
#include <mutex>

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/linux/mf/built_in_encoders.h"
#include "platform/linux/mf/mf_activate.h"

namespace platform::mf {

namespace {

std::vector<RegisteredTransform> builtIns() {
    std::vector<RegisteredTransform> list;
    for (const BuiltInEncoder& encoder : builtInEncoders()) {
        RegisteredTransform entry;
        entry.id = encoder.id;
        entry.friendlyName = encoder.friendlyName;
        entry.kind = encoder.async ? MFT_ENUM_FLAG_ASYNCMFT : MFT_ENUM_FLAG_SYNCMFT;
        entry.async = encoder.async;
        entry.create = encoder.create;
        list.push_back(std::move(entry));
    }
    return list;
}

struct Registry {
    std::mutex lock;
    std::vector<RegisteredTransform> entries = builtIns();
};

Registry& registry() {
    static Registry r;
    return r;
}

bool matches(const MFT_REGISTER_TYPE_INFO& offered, const MFT_REGISTER_TYPE_INFO* wanted) {
    if (wanted == nullptr) return true;
    const GUID any{};
    if (wanted->guidMajorType != any && wanted->guidMajorType != offered.guidMajorType) return false;
    return wanted->guidSubtype == any || wanted->guidSubtype == offered.guidSubtype;
}

}  // namespace

void registerTransform(RegisteredTransform entry) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto same = std::find_if(r.entries.begin(), r.entries.end(),
                             [&](const RegisteredTransform& e) { return e.id == entry.id; });
    if (same != r.entries.end())
        *same = std::move(entry);
    else
        r.entries.push_back(std::move(entry));
}

bool unregisterTransform(const std::string& id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto gone =
        std::remove_if(r.entries.begin(), r.entries.end(), [&](const RegisteredTransform& e) { return e.id == id; });
    bool found = gone != r.entries.end();
    r.entries.erase(gone, r.entries.end());
    return found;
}

void clearTransforms() {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.entries.clear();
}

void restoreBuiltInTransforms() {
    Registry& r = registry();
    std::vector<RegisteredTransform> fresh = builtIns();
    std::lock_guard<std::mutex> hold(r.lock);
    r.entries.swap(fresh);
}

std::vector<RegisteredTransform> registeredTransforms() {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.entries;
}

}  // namespace platform::mf

namespace {

// Flags: MFT_ENUM_FLAG_HARDWARE lists hardware transforms, SYNCMFT and
// ASYNCMFT software ones; none of the three means synchronous software, as
// on Windows. Hardware entries always come first; with `adapter`, only the
// hardware entries of that adapter (and those of none) are listed.
HRESULT enumerate(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* inputType,
                  const MFT_REGISTER_TYPE_INFO* outputType, const LUID* adapter, IMFActivate*** activates,
                  UINT32* count) {
    UINT32 kinds = flags & (MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_ASYNCMFT | MFT_ENUM_FLAG_HARDWARE);
    if (kinds == 0) kinds = MFT_ENUM_FLAG_SYNCMFT;

    std::vector<platform::mf::RegisteredTransform> found;
    for (int hardware = 1; hardware >= 0; --hardware) {
        for (const auto& entry : platform::mf::registeredTransforms()) {
            if (((entry.kind & MFT_ENUM_FLAG_HARDWARE) != 0) != (hardware == 1)) continue;
            if ((entry.kind & kinds) == 0 || entry.category != category) continue;
            if (!platform::mf::matches(entry.input, inputType) || !platform::mf::matches(entry.output, outputType))
                continue;
            if (hardware == 1 && adapter != nullptr && entry.adapter &&
                (entry.adapter->LowPart != adapter->LowPart || entry.adapter->HighPart != adapter->HighPart))
                continue;
            found.push_back(entry);
        }
    }
    if (found.empty()) return S_OK;
    auto* array = static_cast<IMFActivate**>(CoTaskMemAlloc(found.size() * sizeof(IMFActivate*)));
    if (array == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < found.size(); ++i) array[i] = new platform::mf::TransformActivate(found[i]);
    *activates = array;
    *count = static_cast<UINT32>(found.size());
    return S_OK;
}

}  // namespace

HRESULT MFTEnumEx(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* inputType,
                  const MFT_REGISTER_TYPE_INFO* outputType, IMFActivate*** activates, UINT32* count) {
    if (activates == nullptr || count == nullptr) return E_POINTER;
    *activates = nullptr;
    *count = 0;
    if (HRESULT hr = platform::faults::hit("MFTEnumEx")) return hr;
    return enumerate(category, flags, inputType, outputType, nullptr, activates, count);
}

HRESULT MFTEnum2(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* inputType,
                 const MFT_REGISTER_TYPE_INFO* outputType, IMFAttributes* attributes, IMFActivate*** activates,
                 UINT32* count) {
    if (activates == nullptr || count == nullptr) return E_POINTER;
    *activates = nullptr;
    *count = 0;
    if (HRESULT hr = platform::faults::hit("MFTEnum2")) return hr;
    LUID adapter{};
    UINT32 size = 0;
    const bool named = attributes != nullptr && SUCCEEDED(attributes->GetBlobSize(MFT_ENUM_ADAPTER_LUID, &size));
    if (named) {
        if (size != sizeof(LUID) || (flags & MFT_ENUM_FLAG_HARDWARE) == 0) return E_INVALIDARG;
        if (HRESULT hr = attributes->GetBlob(MFT_ENUM_ADAPTER_LUID, reinterpret_cast<UINT8*>(&adapter), size, &size);
            FAILED(hr))
            return hr;
    }
    return enumerate(category, flags, inputType, outputType, named ? &adapter : nullptr, activates, count);
}

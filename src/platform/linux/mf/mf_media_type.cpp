#include "platform/linux/mf/mf_media_type.h"

#include "platform/faults.h"

namespace platform::mf {

HRESULT MediaType::GetMajorType(GUID* major) {
    if (major == nullptr) return E_POINTER;
    HRESULT hr = map_.getGUID(MF_MT_MAJOR_TYPE, major);
    return hr == MF_E_ATTRIBUTENOTFOUND ? MF_E_INVALIDMEDIATYPE : hr;
}

MediaType* copyMediaType(const AttributeMap& source) {
    auto* type = new MediaType();
    type->attributeMap().copyFrom(source);
    return type;
}

}  // namespace platform::mf

HRESULT MFCreateMediaType(IMFMediaType** type) {
    if (type == nullptr) return E_POINTER;
    *type = nullptr;
    if (HRESULT hr = platform::faults::hit("MFCreateMediaType")) return hr;
    *type = new platform::mf::MediaType();
    return S_OK;
}

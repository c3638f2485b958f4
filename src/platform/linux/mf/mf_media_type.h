// Media types: attribute stores with a major type.
#pragma once

#include "platform/linux/mf/mf_attributes.h"

namespace platform::mf {

class MediaType final : public WithAttributes<IMFMediaType> {
public:
    HRESULT GetMajorType(GUID* major) override;
};

// A new media type holding a copy of `source`'s attributes (our own types
// only; null for others). Transforms hand out copies of their current types
// so that a caller's changes never reach the transform.
MediaType* copyMediaType(const AttributeMap& source);

}  // namespace platform::mf

// The layer's own H.264 encoder transforms, as the registry lists them.
// The registry asks here; the encoder room, above this one, defines the
// list (encoders/encoder_list.cpp).
#pragma once

#include <vector>

#include "platform/mf_registry.h"

namespace platform::mf {

struct BuiltInEncoder {
    const char* id;
    const wchar_t* friendlyName;
    bool async;
    TransformFactory create;
};

// In enumeration order (see mf_registry.h for why).
std::vector<BuiltInEncoder> builtInEncoders();

}  // namespace platform::mf

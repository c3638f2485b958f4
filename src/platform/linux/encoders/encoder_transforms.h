// The layer's own H.264 encoder transforms, as the registry lists them.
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

// The transforms themselves; `threads` 0 lets the library choose from the
// CPUs the process may use, a number fixes it (tests, benchmark).
HRESULT createX264Transform(int threads, IMFTransform** transform);
HRESULT createOpenH264Transform(int threads, IMFTransform** transform);
HRESULT createAsyncX264Transform(int threads, IMFTransform** transform);

}  // namespace platform::mf

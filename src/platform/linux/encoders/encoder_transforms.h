// The layer's own H.264 encoder transforms, made directly (tests, the
// benchmark) or through the registry's list (mf/built_in_encoders.h).
#pragma once

#include "platform/linux/mf/built_in_encoders.h"

namespace platform::mf {

// The transforms themselves; `threads` 0 lets the library choose from the
// CPUs the process may use, a number fixes it (tests, benchmark).
HRESULT createX264Transform(int threads, IMFTransform** transform);
HRESULT createOpenH264Transform(int threads, IMFTransform** transform);
HRESULT createAsyncX264Transform(int threads, IMFTransform** transform);

}  // namespace platform::mf

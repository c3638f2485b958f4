// The functions that our "mfplat.dll" exports by name, as GetProcAddress
// finds them in the layer's system module of that name. The module loader
// asks here; the Media Foundation room, above this one, defines the list
// (mf/mf_exports.cpp).
#pragma once

#include "platform/win32.h"

namespace platform::mf {

// The function of that name, or null when mfplat has none of that name here.
FARPROC mfplatExport(const char* name);

}  // namespace platform::mf

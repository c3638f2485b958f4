// A function that a module loaded at run time exports, as its own type.
#pragma once

#include "platform/kernel.h"

// Null when `module` exports nothing of that name.
template <typename F>
F moduleFunction(HMODULE module, const char* name) {
    // Through void (*)(), the one function type any other casts to cleanly.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

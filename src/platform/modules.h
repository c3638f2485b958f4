// Registry of in-process modules: a test registers a simulated module under
// a DLL name ("nvEncodeAPI64.dll") and LoadLibraryA finds it before dlopen.
#pragma once

#include <string>

#include "platform/win32.h"

namespace platform::modules {

using SymbolLookup = FARPROC (*)(const char* symbol);

void registerModule(const std::string& name, SymbolLookup lookup);
void unregisterModule(const std::string& name);
// Modules currently loaded through LoadLibraryA and not yet freed.
int loadedCount();

}  // namespace platform::modules

// Registry of in-process modules: a test registers a simulated module under
// a DLL name ("nvEncodeAPI64.dll") in one of the two folders a Windows
// program's DLLs come from, and LoadLibraryA and LoadLibraryExW find it
// before dlopen, as Windows would search those folders.
#pragma once

#include <string>

#include "platform/win32.h"

namespace platform::modules {

using SymbolLookup = FARPROC (*)(const char* symbol);

// Where a module lies. LoadLibraryA, and LoadLibraryExW with no search
// flag, look in the program's own folder first and then in the system
// folder; LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32 looks in the
// system folder only.
enum class Folder { System32, Program };

void registerModule(const std::string& name, SymbolLookup lookup, Folder folder = Folder::System32);
void unregisterModule(const std::string& name, Folder folder = Folder::System32);
// Simulated and shared-object modules currently loaded and not yet freed
// (the layer's own system modules are not counted).
int loadedCount();

}  // namespace platform::modules

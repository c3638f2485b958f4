#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/modules.h"

// A module handle is one of these, whether the module is simulated or a
// shared object opened with dlopen.
struct ModuleHandle {
    std::string name;
    platform::modules::SymbolLookup lookup = nullptr;
    void* shared = nullptr;
};

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, platform::modules::SymbolLookup> simulated;
    int loaded = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

thread_local DWORD lastError = 0;

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

namespace platform::modules {

void registerModule(const std::string& name, SymbolLookup lookup) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.simulated[lower(name)] = lookup;
}

void unregisterModule(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.simulated.erase(lower(name));
}

int loadedCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.loaded;
}

}  // namespace platform::modules

HMODULE LoadLibraryA(const char* name) {
    if (name == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (platform::faults::hit("LoadLibraryA") != 0) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.simulated.find(lower(name));
        if (it != r.simulated.end()) {
            ++r.loaded;
            return new ModuleHandle{name, it->second, nullptr};
        }
    }
    // Windows DLL names have no Linux counterpart: only names that look like
    // shared objects are handed to dlopen.
    std::string text(name);
    if (lower(text).size() >= 4 && lower(text).substr(lower(text).size() - 4) == ".dll") {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    void* shared = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (shared == nullptr) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(r.lock);
    ++r.loaded;
    return new ModuleHandle{name, nullptr, shared};
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) {
        lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (platform::faults::hit("GetProcAddress") != 0) {
        lastError = ERROR_PROC_NOT_FOUND;
        return nullptr;
    }
    FARPROC found = nullptr;
    if (module->lookup != nullptr) {
        found = module->lookup(name);
    } else if (module->shared != nullptr) {
        found = reinterpret_cast<FARPROC>(dlsym(module->shared, name));
    }
    if (found == nullptr) lastError = ERROR_PROC_NOT_FOUND;
    return found;
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) return FALSE;
    // The process's own modules (GetModuleHandleW) are not reference counted.
    if (module->lookup == nullptr && module->shared == nullptr) return TRUE;
    if (module->shared != nullptr) dlclose(module->shared);
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        --r.loaded;
    }
    delete module;
    return TRUE;
}

HMODULE GetModuleHandleW(const wchar_t* name) {
    // "user32.dll" and the other system modules a Windows process always has
    // loaded stand for an empty module here: every lookup in them fails.
    static ModuleHandle systemModule{"system", nullptr, nullptr};
    if (name == nullptr) return &systemModule;
    return &systemModule;
}

DWORD GetLastError() { return lastError; }

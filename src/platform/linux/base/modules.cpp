#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>
#include <string>

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/linux/base/mfplat_exports.h"
#include "platform/modules.h"

// A module handle is one of these, whether the module is simulated or a
// shared object opened with dlopen.
struct ModuleHandle {
    std::string name;
    platform::modules::SymbolLookup lookup = nullptr;
    void* shared = nullptr;
};

namespace {

using platform::modules::Folder;

struct Registry {
    std::mutex lock;
    std::map<std::pair<Folder, std::string>, platform::modules::SymbolLookup> simulated;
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

void registerModule(const std::string& name, SymbolLookup lookup, Folder folder) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.simulated[{folder, lower(name)}] = lookup;
}

void unregisterModule(const std::string& name, Folder folder) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.simulated.erase({folder, lower(name)});
}

int loadedCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.loaded;
}

}  // namespace platform::modules

namespace {

// The layer's own system DLLs: always loaded, never counted or freed, as a
// Windows process's system modules stay mapped.
ModuleHandle* systemModule(const std::string& name) {
    static ModuleHandle mfplat{"mfplat.dll", platform::mf::mfplatExport, nullptr};
    if (name == "mfplat.dll") return &mfplat;
    return nullptr;
}

// The first simulated or system module of that name in the folders
// searched, program folder first; null when there is none.
HMODULE findModule(const std::string& name, bool programFolder) {
    const std::string key = lower(name);
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        for (Folder folder : {Folder::Program, Folder::System32}) {
            if (folder == Folder::Program && !programFolder) continue;
            auto it = r.simulated.find({folder, key});
            if (it != r.simulated.end()) {
                ++r.loaded;
                return new ModuleHandle{name, it->second, nullptr};
            }
        }
    }
    return systemModule(key);
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
    if (name == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (platform::faults::hit("LoadLibraryA") != 0) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    if (HMODULE found = findModule(name, true)) return found;
    // Windows DLL names have no Linux counterpart: only names that look like
    // shared objects are handed to dlopen.
    std::string text = lower(name);
    if (text.size() >= 4 && text.substr(text.size() - 4) == ".dll") {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    void* shared = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (shared == nullptr) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    ++r.loaded;
    return new ModuleHandle{name, nullptr, shared};
}

HMODULE LoadLibraryExW(const wchar_t* name, HANDLE file, DWORD flags) {
    if (name == nullptr || file != nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (platform::faults::hit("LoadLibraryExW") != 0) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    // DLL names are ASCII; anything else names no module of ours.
    std::string narrow;
    for (const wchar_t* c = name; *c != 0; ++c) {
        if (*c <= 0 || *c >= 0x80) {
            lastError = ERROR_MOD_NOT_FOUND;
            return nullptr;
        }
        narrow += static_cast<char>(*c);
    }
    if (HMODULE found = findModule(narrow, (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) == 0)) return found;
    lastError = ERROR_MOD_NOT_FOUND;
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) {
        lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (platform::faults::hit("GetProcAddress") != 0 ||
        (platform::faults::anyArmed.load(std::memory_order_relaxed) &&
         platform::faults::hit(("GetProcAddress:" + std::string(name)).c_str()) != 0)) {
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
    // The process's own modules (GetModuleHandleW) and the layer's system
    // DLLs are not reference counted.
    if (module->lookup == nullptr && module->shared == nullptr) return TRUE;
    if (systemModule(lower(module->name)) == module) return TRUE;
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
void SetLastError(DWORD error) { lastError = error; }

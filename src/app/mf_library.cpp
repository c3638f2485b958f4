#include "app/mf_library.h"

#include "app/module_function.h"
#include "platform/kernel.h"

namespace {

MediaFoundationLibrary library;

template <typename F>
bool find(HMODULE module, const char* name, F& function) {
    function = moduleFunction<F>(module, name);
    return function != nullptr;
}

}  // namespace

bool loadMediaFoundation() {
    library = MediaFoundationLibrary{};
    // The system folder only: a mfplat.dll beside the program, or on PATH,
    // is not Windows'.
    HMODULE module = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return false;
    MediaFoundationLibrary found;
    bool complete = find(module, "MFStartup", found.startup) && find(module, "MFShutdown", found.shutdown) &&
                    find(module, "MFTEnumEx", found.enumEx) &&
                    find(module, "MFCreateAttributes", found.createAttributes) &&
                    find(module, "MFCreateMediaType", found.createMediaType) &&
                    find(module, "MFCreateSample", found.createSample) &&
                    find(module, "MFCreateMemoryBuffer", found.createMemoryBuffer) &&
                    find(module, "MFCreateDXGISurfaceBuffer", found.createDXGISurfaceBuffer) &&
                    find(module, "MFCreateDXGIDeviceManager", found.createDXGIDeviceManager);
    if (!complete) {
        FreeLibrary(module);
        return false;
    }
    find(module, "MFTEnum2", found.enum2);
    find(module, "MFCreateTrackedSample", found.createTrackedSample);
    library = found;
    return true;
}

const MediaFoundationLibrary& mediaFoundation() { return library; }

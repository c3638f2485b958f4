#include "platform/linux/base/mfplat_exports.h"

#include <cstring>

#include "platform/mfobjects.h"
#include "platform/tracked_sample.h"

namespace platform::mf {

namespace {

// Through void (*)(), the one function type any other casts to cleanly.
template <typename F>
FARPROC exported(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

struct Export {
    const char* name;
    FARPROC function;
};

}  // namespace

FARPROC mfplatExport(const char* name) {
    static const Export exports[] = {
        {"MFStartup", exported(&MFStartup)},
        {"MFShutdown", exported(&MFShutdown)},
        {"MFTEnumEx", exported(&MFTEnumEx)},
        {"MFTEnum2", exported(&MFTEnum2)},
        {"MFCreateAttributes", exported(&MFCreateAttributes)},
        {"MFCreateMediaType", exported(&MFCreateMediaType)},
        {"MFCreateSample", exported(&MFCreateSample)},
        {"MFCreateTrackedSample", exported(&MFCreateTrackedSample)},
        {"MFCreateMemoryBuffer", exported(&MFCreateMemoryBuffer)},
        {"MFCreateDXGISurfaceBuffer", exported(&MFCreateDXGISurfaceBuffer)},
        {"MFCreateDXGIDeviceManager", exported(&MFCreateDXGIDeviceManager)},
    };
    for (const Export& e : exports)
        if (std::strcmp(e.name, name) == 0) return e.function;
    return nullptr;
}

}  // namespace platform::mf

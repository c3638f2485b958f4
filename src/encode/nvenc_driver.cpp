#include <cstring>

#include "app/module_function.h"
#include "encode/nvenc.h"
#include "platform/kernel.h"

bool NvEnc::loadDriver() {
    // The driver's folder only: a nvEncodeAPI64.dll beside the program (or
    // on PATH) would run inside the program, with every picture of the
    // screen.
    library = LoadLibraryExW(L"nvEncodeAPI64.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return refuse("no NVIDIA encoder driver (nvEncodeAPI64.dll)");
    // A driver older than the interface would take our 12.2 structures for
    // its own, smaller ones; it is asked first.
    const auto maxSupportedVersion =
        moduleFunction<PNVENCODEAPIGETMAXSUPPORTEDVERSION>(library, "NvEncodeAPIGetMaxSupportedVersion");
    if (maxSupportedVersion == nullptr) return refuse("NvEncodeAPIGetMaxSupportedVersion missing");
    std::uint32_t offered = 0;
    if (NVENCSTATUS status = maxSupportedVersion(&offered); status != NV_ENC_SUCCESS) {
        fail("cannot ask the driver's interface version", status);
        close();
        return false;
    }
    driverVersion = offered;
    if (driverTooOld()) return refuse("the NVIDIA driver is too old");
    const auto createInstance = moduleFunction<PNVENCODEAPICREATEINSTANCE>(library, "NvEncodeAPICreateInstance");
    if (createInstance == nullptr) return refuse("NvEncodeAPICreateInstance missing");
    std::memset(&functions, 0, sizeof(functions));
    functions.version = NV_ENCODE_API_FUNCTION_LIST_VER;
    // A driver that leaves an entry empty would have us call through a null
    // pointer later; it counts as a failed instance.
    if (createInstance(&functions) != NV_ENC_SUCCESS || !entryPointsPresent()) {
        std::memset(&functions, 0, sizeof(functions));
        return refuse("NvEncodeAPICreateInstance failed");
    }
    return true;
}

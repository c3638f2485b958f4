// A driver module of our own for the Windows tests under Wine, built as
// nvEncodeAPI64.dll: it offers NVENC interface 11.0 and opens nothing. The
// build leaves it beside the test program, where the program must not load
// it; a test copies it into the system folder, where it stands for an old
// driver.
#include <cstdint>

#include "platform/nvenc_api.h"

extern "C" __declspec(dllexport) NVENCSTATUS NvEncodeAPIGetMaxSupportedVersion(std::uint32_t* version) {
    if (version == nullptr) return NV_ENC_ERR_INVALID_PTR;
    *version = nvencDriverVersion(11, 0);
    return NV_ENC_SUCCESS;
}

extern "C" __declspec(dllexport) NVENCSTATUS NvEncodeAPICreateInstance(NV_ENCODE_API_FUNCTION_LIST*) {
    return NV_ENC_ERR_INVALID_VERSION;
}

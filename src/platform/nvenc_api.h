// Our declarations of the NVENC interface subset the program uses. They are
// written from the fields the program sets and are not binary-compatible
// with NVIDIA's driver; on Linux only the simulated driver speaks them.
#pragma once

#include <cstdint>

#include "platform/win32.h"

using NVENCSTATUS = int;
constexpr NVENCSTATUS NV_ENC_SUCCESS = 0;

// The function table filled in by NvEncodeAPICreateInstance. The entry
// points are added with the direct encoder.
struct NV_ENCODE_API_FUNCTION_LIST {
    std::uint32_t version;
    std::uint32_t reserved;
};

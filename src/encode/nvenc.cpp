#include "encode/nvenc.h"

#include <cstdio>

#include "platform/kernel.h"

void NvEnc::fail(const char* step, NVENCSTATUS status) {
    // The driver's own text is only asked for on an open session: before
    // that there is no handle to ask about.
    const char* detail = nullptr;
    if (encoderHandle != nullptr && functions.nvEncGetLastErrorString != nullptr)
        detail = functions.nvEncGetLastErrorString(encoderHandle);
    bool withDetail = detail != nullptr && detail[0] != '\0';
    std::snprintf(errorText, sizeof(errorText), "%s (NVENC status %d%s%s)", step, static_cast<int>(status),
                  withDetail ? ": " : "", withDetail ? detail : "");
}

bool NvEnc::refuse(const char* reason) {
    std::snprintf(errorText, sizeof(errorText), "%s", reason);
    close();
    return false;
}

bool NvEnc::entryPointsPresent() const {
    const NV_ENCODE_API_FUNCTION_LIST& f = functions;
    return f.nvEncOpenEncodeSessionEx != nullptr && f.nvEncGetEncodePresetConfigEx != nullptr &&
           f.nvEncInitializeEncoder != nullptr && f.nvEncRegisterResource != nullptr &&
           f.nvEncUnregisterResource != nullptr && f.nvEncCreateBitstreamBuffer != nullptr &&
           f.nvEncDestroyBitstreamBuffer != nullptr && f.nvEncMapInputResource != nullptr &&
           f.nvEncUnmapInputResource != nullptr && f.nvEncEncodePicture != nullptr && f.nvEncLockBitstream != nullptr &&
           f.nvEncUnlockBitstream != nullptr && f.nvEncDestroyEncoder != nullptr;
}

void NvEnc::close() {
    if (encoderHandle != nullptr) {
        // Registrations and the output buffer belong to the session, so they
        // go before the session itself.
        for (NV_ENC_REGISTERED_PTR& entry : registered) {
            if (entry == nullptr) continue;
            functions.nvEncUnregisterResource(encoderHandle, entry);
            entry = nullptr;
        }
        if (bitstream != nullptr) {
            functions.nvEncDestroyBitstreamBuffer(encoderHandle, bitstream);
            bitstream = nullptr;
        }
        functions.nvEncDestroyEncoder(encoderHandle);
        encoderHandle = nullptr;
    }
    if (library != nullptr) {
        FreeLibrary(library);
        library = nullptr;
    }
}

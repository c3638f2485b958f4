#include "encode/nvenc.h"

#include <cstdio>

#include "platform/kernel.h"

bool NvEnc::open(ID3D11Device*, ID3D11Texture2D* const*, int, int w, int h, int, int, int, int) {
    width = w;
    height = h;
    std::snprintf(errorText, sizeof(errorText), "%s", "no NVIDIA encoder driver (nvEncodeAPI64.dll)");
    close();
    return false;
}

bool NvEnc::encode(int, std::vector<unsigned char>&, bool) { return false; }

void NvEnc::close() {
    if (library != nullptr) {
        FreeLibrary(library);
        library = nullptr;
    }
}

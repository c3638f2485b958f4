// The direct NVIDIA encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d11.h"
#include "platform/nvenc_api.h"

class NvEnc {
public:
    NvEnc() = default;
    ~NvEnc() { close(); }
    NvEnc(const NvEnc&) = delete;
    NvEnc& operator=(const NvEnc&) = delete;

    bool open(ID3D11Device* device, ID3D11Texture2D* const* textures, int count, int width, int height, int fps,
              int gop, int quality, int maxKbps);
    bool encode(int index, std::vector<unsigned char>& out, bool forceIdr);
    void close();

    HMODULE library = nullptr;
    NV_ENCODE_API_FUNCTION_LIST functions{};
    void* encoderHandle = nullptr;
    void* registered[4] = {nullptr, nullptr, nullptr, nullptr};
    void* bitstream = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t frameCount = 0;
    char errorText[160] = {};
};

// The direct NVIDIA encoder: opens an H.264 encoder on the capture device,
// registers the NV12 picture textures once and encodes one picture per call,
// synchronously. It never logs; a failure leaves its reason in `errorText`
// for the caller to report.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/ring_size.h"
#include "platform/d3d11.h"
#include "platform/nvenc_api.h"

class NvEnc {
public:
    NvEnc() = default;
    ~NvEnc() { close(); }
    NvEnc(const NvEnc&) = delete;
    NvEnc& operator=(const NvEnc&) = delete;

    // True when the encoder is ready to encode any of the first
    // min(count, kRingSize) textures by index. After false the object may
    // still hold what it got as far as making; close() undoes it.
    bool open(ID3D11Device* device, ID3D11Texture2D* const* textures, int count, int width, int height, int fps,
              int gop, int quality, int maxKbps);
    // Encodes the picture in registered texture `index` into `out` (an
    // Annex-B access unit). The first picture of the object's life, and any
    // with `forceIdr`, is an IDR picture with SPS and PPS in front.
    bool encode(int index, std::vector<unsigned char>& out, bool forceIdr);
    // Releases registrations, output buffer, encoder and library; safe on an
    // empty or partly opened object.
    void close();

    HMODULE library = nullptr;
    NV_ENCODE_API_FUNCTION_LIST functions{};
    void* encoderHandle = nullptr;
    NV_ENC_REGISTERED_PTR registered[kRingSize] = {};
    NV_ENC_OUTPUT_PTR bitstream = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t frameCount = 0;
    // The interface version the driver offers (nvencDriverVersion's packing),
    // 0 until it was asked; close() keeps it, so that a caller can still say
    // why the driver was not used.
    std::uint32_t driverVersion = 0;
    char errorText[160] = {};

    // Whether open failed because the driver offers an older interface than
    // the 12.2 the structures here have.
    bool driverTooOld() const {
        return driverVersion != 0 && driverVersion < nvencDriverVersion(NVENCAPI_MAJOR_VERSION, NVENCAPI_MINOR_VERSION);
    }

private:
    // Open's steps, in order; each false leaves errorText set.
    // Loads the driver's library and its function table, refusing a driver
    // older than the interface.
    bool loadDriver();
    bool openSession(ID3D11Device* device);
    // The low-latency preset with the stream's settings over it.
    bool initializeEncoder(int fps, int gop, int quality, int maxKbps);
    bool registerTextures(ID3D11Texture2D* const* textures, int count);
    bool createOutputBuffer();
    // "step (NVENC status N: driver text)" into errorText.
    void fail(const char* step, NVENCSTATUS status);
    // Open's end before a session exists: `reason` into errorText, the
    // driver let go again; false.
    bool refuse(const char* reason);
    // Whether the driver filled in every entry point the encoder calls.
    bool entryPointsPresent() const;
};

#include <algorithm>

#include "encode/nvenc.h"

namespace {

// Lowest-latency H.264 over the driver's P1 ultra-low-latency preset: no B
// pictures, no look-ahead, no reordering, parameter sets before every IDR
// picture, BT.709 limited-range colour to match the converter's NV12.
void applyStreamSettings(NV_ENC_CONFIG& config, int fps, int gop, int quality, int maxKbps) {
    config.version = NV_ENC_CONFIG_VER;
    config.profileGUID = NV_ENC_H264_PROFILE_HIGH_GUID;
    config.gopLength = static_cast<std::uint32_t>(gop);
    config.frameIntervalP = 1;

    // Unsigned 32-bit arithmetic throughout, as the driver's fields are.
    std::uint32_t maxBits = static_cast<std::uint32_t>(maxKbps) * 1000u;
    std::uint32_t perPicture = maxBits / static_cast<std::uint32_t>(std::max(fps, 1));
    NV_ENC_RC_PARAMS& rc = config.rcParams;
    rc.rateControlMode = NV_ENC_PARAMS_RC_VBR;
    rc.averageBitRate = static_cast<std::uint32_t>(maxKbps) * 500u;
    rc.maxBitRate = maxBits;
    // Four pictures' worth at the cap: room for an IDR picture without
    // letting the rate control queue up delay.
    rc.vbvBufferSize = 4u * perPicture;
    rc.vbvInitialDelay = rc.vbvBufferSize;
    // One-bit flags share their word with the preset's other flags; as
    // bitfields they are set in place and the rest of the word is kept.
    rc.enableLookahead = 0;
    rc.zeroReorderDelay = 1;
    rc.targetQuality = static_cast<std::uint8_t>(quality & 0xFF);

    NV_ENC_CONFIG_H264& h264 = config.encodeCodecConfig.h264Config;
    h264.outputAUD = 0;  // the sender writes its own delimiters
    h264.disableSPSPPS = 0;
    h264.repeatSPSPPS = 1;
    h264.level = NV_ENC_LEVEL_AUTOSELECT;
    h264.idrPeriod = static_cast<std::uint32_t>(gop);
    NV_ENC_CONFIG_H264_VUI_PARAMETERS& vui = h264.h264VUIParameters;
    vui.videoSignalTypePresentFlag = 1;
    vui.videoFormat = NV_ENC_VUI_VIDEO_FORMAT_UNSPECIFIED;
    vui.videoFullRangeFlag = 0;
    vui.colourDescriptionPresentFlag = 1;
    vui.colourPrimaries = NV_ENC_VUI_COLOR_PRIMARIES_BT709;
    vui.transferCharacteristics = NV_ENC_VUI_TRANSFER_CHARACTERISTIC_BT709;
    vui.colourMatrix = NV_ENC_VUI_MATRIX_COEFFS_BT709;
    h264.chromaFormatIDC = 1;
}

}  // namespace

bool NvEnc::open(ID3D11Device* device, ID3D11Texture2D* const* textures, int count, int w, int h, int fps, int gop,
                 int quality, int maxKbps) {
    width = w;
    height = h;
    return loadDriver() && openSession(device) && initializeEncoder(fps, gop, quality, maxKbps) &&
           registerTextures(textures, count) && createOutputBuffer();
}

bool NvEnc::openSession(ID3D11Device* device) {
    NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS session{};
    session.version = NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER;
    session.deviceType = NV_ENC_DEVICE_TYPE_DIRECTX;
    session.device = device;
    session.apiVersion = NVENCAPI_VERSION;
    NVENCSTATUS status = functions.nvEncOpenEncodeSessionEx(&session, &encoderHandle);
    if (status != NV_ENC_SUCCESS) {
        encoderHandle = nullptr;
        fail("cannot open an encode session", status);
        return false;
    }
    return true;
}

bool NvEnc::initializeEncoder(int fps, int gop, int quality, int maxKbps) {
    NV_ENC_PRESET_CONFIG preset{};
    preset.version = NV_ENC_PRESET_CONFIG_VER;
    preset.presetCfg.version = NV_ENC_CONFIG_VER;
    NVENCSTATUS status = functions.nvEncGetEncodePresetConfigEx(
        encoderHandle, NV_ENC_CODEC_H264_GUID, NV_ENC_PRESET_P1_GUID, NV_ENC_TUNING_INFO_ULTRA_LOW_LATENCY, &preset);
    if (status != NV_ENC_SUCCESS) {
        fail("no low-latency preset", status);
        return false;
    }
    NV_ENC_CONFIG config = preset.presetCfg;
    applyStreamSettings(config, fps, gop, quality, maxKbps);

    NV_ENC_INITIALIZE_PARAMS init{};
    init.version = NV_ENC_INITIALIZE_PARAMS_VER;
    init.encodeGUID = NV_ENC_CODEC_H264_GUID;
    init.presetGUID = NV_ENC_PRESET_P1_GUID;
    init.encodeWidth = init.darWidth = init.maxEncodeWidth = static_cast<std::uint32_t>(width);
    init.encodeHeight = init.darHeight = init.maxEncodeHeight = static_cast<std::uint32_t>(height);
    init.frameRateNum = static_cast<std::uint32_t>(fps);
    init.frameRateDen = 1;
    init.enableEncodeAsync = 0;
    init.enablePTD = 1;
    init.encodeConfig = &config;
    init.tuningInfo = NV_ENC_TUNING_INFO_ULTRA_LOW_LATENCY;
    status = functions.nvEncInitializeEncoder(encoderHandle, &init);
    if (status != NV_ENC_SUCCESS) {
        fail("encoder initialisation failed", status);
        return false;
    }
    return true;
}

bool NvEnc::registerTextures(ID3D11Texture2D* const* textures, int count) {
    for (int i = 0; i < std::min(count, kRingSize); ++i) {
        NV_ENC_REGISTER_RESOURCE registration{};
        registration.version = NV_ENC_REGISTER_RESOURCE_VER;
        registration.resourceType = NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX;
        registration.width = static_cast<std::uint32_t>(width);
        registration.height = static_cast<std::uint32_t>(height);
        registration.pitch = 0;
        registration.subResourceIndex = 0;
        registration.resourceToRegister = textures[i];
        registration.bufferFormat = NV_ENC_BUFFER_FORMAT_NV12;
        registration.bufferUsage = NV_ENC_INPUT_IMAGE;
        NVENCSTATUS status = functions.nvEncRegisterResource(encoderHandle, &registration);
        if (status != NV_ENC_SUCCESS) {
            fail("cannot register the picture texture", status);
            return false;
        }
        registered[i] = registration.registeredResource;
    }
    return true;
}

bool NvEnc::createOutputBuffer() {
    NV_ENC_CREATE_BITSTREAM_BUFFER output{};
    output.version = NV_ENC_CREATE_BITSTREAM_BUFFER_VER;
    NVENCSTATUS status = functions.nvEncCreateBitstreamBuffer(encoderHandle, &output);
    if (status != NV_ENC_SUCCESS) {
        fail("cannot create the output buffer", status);
        return false;
    }
    bitstream = output.bitstreamBuffer;
    return true;
}

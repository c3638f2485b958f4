// Our declarations of the NVENC interface subset the program uses, at
// interface version 12.2. They are written from the fields the program sets
// and reads, carry the public status numbers, version values and GUIDs, and
// are not binary-compatible with NVIDIA's driver: on Linux only the
// simulated driver speaks them.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The driver's entry points use the platform's standard calling convention;
// on Linux that is the only one.
#define NVENCAPI

// Status of every NVENC call; 0 is success.
enum NVENCSTATUS : int {
    NV_ENC_SUCCESS = 0,
    NV_ENC_ERR_NO_ENCODE_DEVICE = 1,
    NV_ENC_ERR_UNSUPPORTED_DEVICE = 2,
    NV_ENC_ERR_INVALID_ENCODERDEVICE = 3,
    NV_ENC_ERR_INVALID_DEVICE = 4,
    NV_ENC_ERR_DEVICE_NOT_EXIST = 5,
    NV_ENC_ERR_INVALID_PTR = 6,
    NV_ENC_ERR_INVALID_EVENT = 7,
    NV_ENC_ERR_INVALID_PARAM = 8,
    NV_ENC_ERR_INVALID_CALL = 9,
    NV_ENC_ERR_OUT_OF_MEMORY = 10,
    NV_ENC_ERR_ENCODER_NOT_INITIALIZED = 11,
    NV_ENC_ERR_UNSUPPORTED_PARAM = 12,
    NV_ENC_ERR_LOCK_BUSY = 13,
    NV_ENC_ERR_NOT_ENOUGH_BUFFER = 14,
    NV_ENC_ERR_INVALID_VERSION = 15,
    NV_ENC_ERR_MAP_FAILED = 16,
    NV_ENC_ERR_NEED_MORE_INPUT = 17,
    NV_ENC_ERR_ENCODER_BUSY = 18,
    NV_ENC_ERR_GENERIC = 20,
    NV_ENC_ERR_UNIMPLEMENTED = 22,
    NV_ENC_ERR_RESOURCE_REGISTER_FAILED = 23,
    NV_ENC_ERR_RESOURCE_NOT_REGISTERED = 24,
    NV_ENC_ERR_RESOURCE_NOT_MAPPED = 25,
};

// Version values. The interface version keeps the major number in the low
// byte and the minor number in the top byte; a structure's version adds its
// own revision in bits 16..27, 7 in bits 28..30, and bit 31 for structures
// whose layout changed within a major version.
constexpr std::uint32_t NVENCAPI_MAJOR_VERSION = 12;
constexpr std::uint32_t NVENCAPI_MINOR_VERSION = 2;
constexpr std::uint32_t NVENCAPI_VERSION = NVENCAPI_MAJOR_VERSION | (NVENCAPI_MINOR_VERSION << 24);
constexpr std::uint32_t nvencStructVersion(std::uint32_t revision, bool highBit = false) {
    return NVENCAPI_VERSION | (revision << 16) | (0x7u << 28) | (highBit ? 0x80000000u : 0u);
}
constexpr std::uint32_t NV_ENCODE_API_FUNCTION_LIST_VER = nvencStructVersion(2);
constexpr std::uint32_t NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER = nvencStructVersion(1);
constexpr std::uint32_t NV_ENC_PRESET_CONFIG_VER = nvencStructVersion(5, true);
constexpr std::uint32_t NV_ENC_CONFIG_VER = nvencStructVersion(9, true);
constexpr std::uint32_t NV_ENC_INITIALIZE_PARAMS_VER = nvencStructVersion(7, true);
constexpr std::uint32_t NV_ENC_REGISTER_RESOURCE_VER = nvencStructVersion(5);
constexpr std::uint32_t NV_ENC_CREATE_BITSTREAM_BUFFER_VER = nvencStructVersion(1);
constexpr std::uint32_t NV_ENC_MAP_INPUT_RESOURCE_VER = nvencStructVersion(4);
constexpr std::uint32_t NV_ENC_PIC_PARAMS_VER = nvencStructVersion(7, true);
constexpr std::uint32_t NV_ENC_LOCK_BITSTREAM_VER = nvencStructVersion(2, true);

// GUIDs of the codec, the preset and the profile (public values).
inline constexpr GUID NV_ENC_CODEC_H264_GUID = {0x6bc82762, 0x4e63, 0x4ca4, {0xaa, 0x85, 0x1e, 0x50, 0xf3, 0x21, 0xf6, 0xbf}};
inline constexpr GUID NV_ENC_PRESET_P1_GUID = {0xfc0a8d3e, 0x45f8, 0x4cf8, {0x80, 0xc7, 0x29, 0x88, 0x71, 0x59, 0x0e, 0xbf}};
inline constexpr GUID NV_ENC_H264_PROFILE_HIGH_GUID = {0xe7cbc309, 0x4f7a, 0x4b89, {0xaf, 0x2a, 0xd5, 0x37, 0xc9, 0x2b, 0xe3, 0x10}};

// Handles the driver gives out.
using NV_ENC_INPUT_PTR = void*;
using NV_ENC_OUTPUT_PTR = void*;
using NV_ENC_REGISTERED_PTR = void*;

enum NV_ENC_DEVICE_TYPE : std::uint32_t {
    NV_ENC_DEVICE_TYPE_DIRECTX = 0,
};

enum NV_ENC_INPUT_RESOURCE_TYPE : std::uint32_t {
    NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX = 0,
};

enum NV_ENC_BUFFER_FORMAT : std::uint32_t {
    NV_ENC_BUFFER_FORMAT_UNDEFINED = 0,
    NV_ENC_BUFFER_FORMAT_NV12 = 1,
};

enum NV_ENC_BUFFER_USAGE : std::uint32_t {
    NV_ENC_INPUT_IMAGE = 0,
};

enum NV_ENC_TUNING_INFO : std::uint32_t {
    NV_ENC_TUNING_INFO_UNDEFINED = 0,
    NV_ENC_TUNING_INFO_HIGH_QUALITY = 1,
    NV_ENC_TUNING_INFO_LOW_LATENCY = 2,
    NV_ENC_TUNING_INFO_ULTRA_LOW_LATENCY = 3,
};

enum NV_ENC_PARAMS_RC_MODE : std::uint32_t {
    NV_ENC_PARAMS_RC_CONSTQP = 0,
    NV_ENC_PARAMS_RC_VBR = 1,
    NV_ENC_PARAMS_RC_CBR = 2,
};

enum NV_ENC_LEVEL : std::uint32_t {
    NV_ENC_LEVEL_AUTOSELECT = 0,
};

enum NV_ENC_VUI_VIDEO_FORMAT : std::uint32_t {
    NV_ENC_VUI_VIDEO_FORMAT_UNSPECIFIED = 5,
};

enum NV_ENC_PIC_STRUCT : std::uint32_t {
    NV_ENC_PIC_STRUCT_FRAME = 1,
};

enum NV_ENC_PIC_FLAGS : std::uint32_t {
    NV_ENC_PIC_FLAG_FORCEIDR = 0x2,
    NV_ENC_PIC_FLAG_OUTPUT_SPSPPS = 0x4,
};

// A GOP length the driver treats as "no periodic IDR pictures".
constexpr std::uint32_t NVENC_INFINITE_GOPLENGTH = 0xffffffffu;

struct NV_ENC_RC_PARAMS {
    NV_ENC_PARAMS_RC_MODE rateControlMode;
    std::uint32_t averageBitRate;  // bit/s
    std::uint32_t maxBitRate;      // bit/s
    std::uint32_t vbvBufferSize;   // bits
    std::uint32_t vbvInitialDelay; // bits
    std::uint32_t enableLookahead;
    std::uint32_t zeroReorderDelay;
    std::uint8_t targetQuality;
    // Set by the preset; the program leaves it as the driver chose it.
    std::uint32_t multiPass;
};

struct NV_ENC_CONFIG_H264_VUI_PARAMETERS {
    std::uint32_t videoSignalTypePresentFlag;
    NV_ENC_VUI_VIDEO_FORMAT videoFormat;
    std::uint32_t videoFullRangeFlag;
    std::uint32_t colourDescriptionPresentFlag;
    std::uint32_t colourPrimaries;
    std::uint32_t transferCharacteristics;
    std::uint32_t colourMatrix;
};

struct NV_ENC_CONFIG_H264 {
    std::uint32_t outputAUD;
    std::uint32_t disableSPSPPS;
    std::uint32_t repeatSPSPPS;
    NV_ENC_LEVEL level;
    std::uint32_t idrPeriod;
    std::uint32_t chromaFormatIDC;
    NV_ENC_CONFIG_H264_VUI_PARAMETERS h264VUIParameters;
};

union NV_ENC_CODEC_CONFIG {
    NV_ENC_CONFIG_H264 h264Config;
};

struct NV_ENC_CONFIG {
    std::uint32_t version;
    GUID profileGUID;
    std::uint32_t gopLength;
    std::int32_t frameIntervalP;
    NV_ENC_RC_PARAMS rcParams;
    NV_ENC_CODEC_CONFIG encodeCodecConfig;
};

struct NV_ENC_PRESET_CONFIG {
    std::uint32_t version;
    NV_ENC_CONFIG presetCfg;
};

struct NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS {
    std::uint32_t version;
    NV_ENC_DEVICE_TYPE deviceType;
    void* device;
    std::uint32_t apiVersion;
};

struct NV_ENC_INITIALIZE_PARAMS {
    std::uint32_t version;
    GUID encodeGUID;
    GUID presetGUID;
    std::uint32_t encodeWidth;
    std::uint32_t encodeHeight;
    std::uint32_t darWidth;
    std::uint32_t darHeight;
    std::uint32_t frameRateNum;
    std::uint32_t frameRateDen;
    std::uint32_t enableEncodeAsync;
    std::uint32_t enablePTD;
    NV_ENC_CONFIG* encodeConfig;
    std::uint32_t maxEncodeWidth;
    std::uint32_t maxEncodeHeight;
    NV_ENC_TUNING_INFO tuningInfo;
};

struct NV_ENC_REGISTER_RESOURCE {
    std::uint32_t version;
    NV_ENC_INPUT_RESOURCE_TYPE resourceType;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pitch;
    std::uint32_t subResourceIndex;
    void* resourceToRegister;
    NV_ENC_REGISTERED_PTR registeredResource;  // out
    NV_ENC_BUFFER_FORMAT bufferFormat;
    NV_ENC_BUFFER_USAGE bufferUsage;
};

struct NV_ENC_CREATE_BITSTREAM_BUFFER {
    std::uint32_t version;
    NV_ENC_OUTPUT_PTR bitstreamBuffer;  // out
};

struct NV_ENC_MAP_INPUT_RESOURCE {
    std::uint32_t version;
    NV_ENC_REGISTERED_PTR registeredResource;
    NV_ENC_INPUT_PTR mappedResource;        // out
    NV_ENC_BUFFER_FORMAT mappedBufferFmt;  // out
};

struct NV_ENC_PIC_PARAMS {
    std::uint32_t version;
    std::uint32_t inputWidth;
    std::uint32_t inputHeight;
    std::uint32_t inputPitch;
    std::uint32_t encodePicFlags;
    std::uint32_t frameIdx;
    std::uint64_t inputTimeStamp;
    NV_ENC_INPUT_PTR inputBuffer;
    NV_ENC_OUTPUT_PTR outputBitstream;
    NV_ENC_BUFFER_FORMAT bufferFmt;
    NV_ENC_PIC_STRUCT pictureStruct;
};

struct NV_ENC_LOCK_BITSTREAM {
    std::uint32_t version;
    std::uint32_t doNotWait;
    NV_ENC_OUTPUT_PTR outputBitstream;
    std::uint32_t bitstreamSizeInBytes;  // out
    void* bitstreamBufferPtr;            // out
};

// The entry points, filled in by NvEncodeAPICreateInstance.
struct NV_ENCODE_API_FUNCTION_LIST {
    std::uint32_t version;
    std::uint32_t reserved;
    NVENCSTATUS(NVENCAPI* nvEncOpenEncodeSessionEx)(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS* params, void** encoder);
    NVENCSTATUS(NVENCAPI* nvEncGetEncodePresetConfigEx)(void* encoder, GUID encodeGUID, GUID presetGUID,
                                                        NV_ENC_TUNING_INFO tuningInfo,
                                                        NV_ENC_PRESET_CONFIG* presetConfig);
    NVENCSTATUS(NVENCAPI* nvEncInitializeEncoder)(void* encoder, NV_ENC_INITIALIZE_PARAMS* params);
    NVENCSTATUS(NVENCAPI* nvEncRegisterResource)(void* encoder, NV_ENC_REGISTER_RESOURCE* params);
    NVENCSTATUS(NVENCAPI* nvEncUnregisterResource)(void* encoder, NV_ENC_REGISTERED_PTR resource);
    NVENCSTATUS(NVENCAPI* nvEncCreateBitstreamBuffer)(void* encoder, NV_ENC_CREATE_BITSTREAM_BUFFER* params);
    NVENCSTATUS(NVENCAPI* nvEncDestroyBitstreamBuffer)(void* encoder, NV_ENC_OUTPUT_PTR buffer);
    NVENCSTATUS(NVENCAPI* nvEncMapInputResource)(void* encoder, NV_ENC_MAP_INPUT_RESOURCE* params);
    NVENCSTATUS(NVENCAPI* nvEncUnmapInputResource)(void* encoder, NV_ENC_INPUT_PTR mapped);
    NVENCSTATUS(NVENCAPI* nvEncEncodePicture)(void* encoder, NV_ENC_PIC_PARAMS* params);
    NVENCSTATUS(NVENCAPI* nvEncLockBitstream)(void* encoder, NV_ENC_LOCK_BITSTREAM* params);
    NVENCSTATUS(NVENCAPI* nvEncUnlockBitstream)(void* encoder, NV_ENC_OUTPUT_PTR buffer);
    NVENCSTATUS(NVENCAPI* nvEncDestroyEncoder)(void* encoder);
    const char*(NVENCAPI* nvEncGetLastErrorString)(void* encoder);
};

// The one export of the driver module.
using PNVENCODEAPICREATEINSTANCE = NVENCSTATUS(NVENCAPI*)(NV_ENCODE_API_FUNCTION_LIST* functionList);

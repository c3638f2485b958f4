// Our declarations of the NVENC interface the program uses, at interface
// version 12.2, written from the published binary layout of that version:
// every structure has the driver's size and alignment, every field the
// program or the simulated driver touches sits at the driver's offset, and
// the one-bit flags are bitfields in the driver's 32-bit words, so setting
// one keeps the preset's other flags in the same word. Members the program
// never names are kept as reserved space of the right size; the driver fills
// or expects zeros there. src/encode/nvenc_layout.cpp checks every position
// at compile time.
//
// The layout is the same on 64-bit Windows and on Linux x86-64: only
// fixed-width integers, 4-byte enums and pointers occur, and each bitfield
// run fills whole uint32_t words, so the Microsoft and the System V
// bitfield rules agree.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The driver's entry points use the platform's standard calling convention;
// on x86-64 there is only one.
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
constexpr std::uint32_t NV_ENC_RC_PARAMS_VER = nvencStructVersion(1);
constexpr std::uint32_t NV_ENC_INITIALIZE_PARAMS_VER = nvencStructVersion(7, true);
constexpr std::uint32_t NV_ENC_REGISTER_RESOURCE_VER = nvencStructVersion(5);
constexpr std::uint32_t NV_ENC_CREATE_BITSTREAM_BUFFER_VER = nvencStructVersion(1);
constexpr std::uint32_t NV_ENC_MAP_INPUT_RESOURCE_VER = nvencStructVersion(4);
constexpr std::uint32_t NV_ENC_PIC_PARAMS_VER = nvencStructVersion(7, true);
constexpr std::uint32_t NV_ENC_LOCK_BITSTREAM_VER = nvencStructVersion(2, true);

// GUIDs of the codec, the preset and the profile (public values).
inline constexpr GUID NV_ENC_CODEC_H264_GUID = {
    0x6bc82762, 0x4e63, 0x4ca4, {0xaa, 0x85, 0x1e, 0x50, 0xf3, 0x21, 0xf6, 0xbf}};
inline constexpr GUID NV_ENC_PRESET_P1_GUID = {
    0xfc0a8d3e, 0x45f8, 0x4cf8, {0x80, 0xc7, 0x29, 0x88, 0x71, 0x59, 0x0e, 0xbf}};
inline constexpr GUID NV_ENC_H264_PROFILE_HIGH_GUID = {
    0xe7cbc309, 0x4f7a, 0x4b89, {0xaf, 0x2a, 0xd5, 0x37, 0xc9, 0x2b, 0xe3, 0x10}};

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

enum NV_ENC_MULTI_PASS : std::uint32_t {
    NV_ENC_MULTI_PASS_DISABLED = 0,
    NV_ENC_TWO_PASS_QUARTER_RESOLUTION = 1,
    NV_ENC_TWO_PASS_FULL_RESOLUTION = 2,
};

enum NV_ENC_LEVEL : std::uint32_t {
    NV_ENC_LEVEL_AUTOSELECT = 0,
};

enum NV_ENC_VUI_VIDEO_FORMAT : std::uint32_t {
    NV_ENC_VUI_VIDEO_FORMAT_UNSPECIFIED = 5,
};

enum NV_ENC_VUI_COLOR_PRIMARIES : std::uint32_t {
    NV_ENC_VUI_COLOR_PRIMARIES_BT709 = 1,
    NV_ENC_VUI_COLOR_PRIMARIES_UNSPECIFIED = 2,
};

enum NV_ENC_VUI_TRANSFER_CHARACTERISTIC : std::uint32_t {
    NV_ENC_VUI_TRANSFER_CHARACTERISTIC_BT709 = 1,
    NV_ENC_VUI_TRANSFER_CHARACTERISTIC_UNSPECIFIED = 2,
};

enum NV_ENC_VUI_MATRIX_COEFFS : std::uint32_t {
    NV_ENC_VUI_MATRIX_COEFFS_BT709 = 1,
    NV_ENC_VUI_MATRIX_COEFFS_UNSPECIFIED = 2,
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

// Rate control, 128 bytes, inside NV_ENC_CONFIG.
struct NV_ENC_RC_PARAMS {
    std::uint32_t version;
    NV_ENC_PARAMS_RC_MODE rateControlMode;
    std::uint32_t constQP[3];       // inter P, inter B, intra
    std::uint32_t averageBitRate;   // bit/s
    std::uint32_t maxBitRate;       // bit/s
    std::uint32_t vbvBufferSize;    // bits
    std::uint32_t vbvInitialDelay;  // bits
    // One word of flags; the preset sets most of them.
    std::uint32_t enableMinQP : 1;
    std::uint32_t enableMaxQP : 1;
    std::uint32_t enableInitialRCQP : 1;
    std::uint32_t enableAQ : 1;
    std::uint32_t reservedBitField1 : 1;
    std::uint32_t enableLookahead : 1;
    std::uint32_t disableIadapt : 1;
    std::uint32_t disableBadapt : 1;
    std::uint32_t enableTemporalAQ : 1;
    std::uint32_t zeroReorderDelay : 1;
    std::uint32_t enableNonRefP : 1;
    std::uint32_t strictGOPTarget : 1;
    std::uint32_t aqStrength : 4;
    std::uint32_t enableExtLookahead : 1;
    std::uint32_t reservedBitFields : 15;
    std::uint32_t qpLimits[9];  // minimum, maximum and initial QP, three each
    std::uint32_t temporallayerIdxMask;
    std::uint8_t temporalLayerQP[8];
    std::uint8_t targetQuality;
    std::uint8_t targetQualityLSB;
    std::uint16_t lookaheadDepth;
    std::uint8_t lowDelayKeyFrameScale;
    std::int8_t dcQPIndexOffsets[3];  // Y, U, V
    std::uint32_t qpMapMode;
    NV_ENC_MULTI_PASS multiPass;
    std::uint32_t reserved104[6];  // alpha ratio, chroma QP offsets, look-ahead level, reserved
};

// The H.264 video usability information, 112 bytes.
struct NV_ENC_CONFIG_H264_VUI_PARAMETERS {
    std::uint32_t overscanInfoPresentFlag;
    std::uint32_t overscanInfo;
    std::uint32_t videoSignalTypePresentFlag;
    NV_ENC_VUI_VIDEO_FORMAT videoFormat;
    std::uint32_t videoFullRangeFlag;
    std::uint32_t colourDescriptionPresentFlag;
    NV_ENC_VUI_COLOR_PRIMARIES colourPrimaries;
    NV_ENC_VUI_TRANSFER_CHARACTERISTIC transferCharacteristics;
    NV_ENC_VUI_MATRIX_COEFFS colourMatrix;
    std::uint32_t reserved36[19];  // chroma siting, bitstream restriction, timing, reserved
};

// The H.264 configuration, 1792 bytes.
struct NV_ENC_CONFIG_H264 {
    // One word of flags; the preset sets most of them.
    std::uint32_t enableTemporalSVC : 1;
    std::uint32_t enableStereoMVC : 1;
    std::uint32_t hierarchicalPFrames : 1;
    std::uint32_t hierarchicalBFrames : 1;
    std::uint32_t outputBufferingPeriodSEI : 1;
    std::uint32_t outputPictureTimingSEI : 1;
    std::uint32_t outputAUD : 1;
    std::uint32_t disableSPSPPS : 1;
    std::uint32_t outputFramePackingSEI : 1;
    std::uint32_t outputRecoveryPointSEI : 1;
    std::uint32_t enableIntraRefresh : 1;
    std::uint32_t enableConstrainedEncoding : 1;
    std::uint32_t repeatSPSPPS : 1;
    std::uint32_t enableVFR : 1;
    std::uint32_t enableLTR : 1;
    std::uint32_t qpPrimeYZeroTransformBypassFlag : 1;
    std::uint32_t useConstrainedIntraPred : 1;
    std::uint32_t enableFillerDataInsertion : 1;
    std::uint32_t disableSVCPrefixNalu : 1;
    std::uint32_t enableScalabilityInfoSEI : 1;
    std::uint32_t singleSliceIntraRefresh : 1;
    std::uint32_t enableTimeCode : 1;
    std::uint32_t reservedBitFields : 10;
    std::uint32_t level;
    std::uint32_t idrPeriod;
    std::uint32_t reserved12[15];  // colour planes, deblocking, layers, IDs, entropy, refresh, slices
    NV_ENC_CONFIG_H264_VUI_PARAMETERS h264VUIParameters;
    std::uint32_t ltrNumFrames;
    std::uint32_t ltrTrustMode;
    std::uint32_t chromaFormatIDC;
    std::uint32_t reserved196[6 + 265];  // layers, B references, bit depths, reserved
    void* reserved2[64];
};

// The codec-specific part: H.264 fills the whole union.
union NV_ENC_CODEC_CONFIG {
    NV_ENC_CONFIG_H264 h264Config;
};

// The encoder configuration, 3584 bytes.
struct NV_ENC_CONFIG {
    std::uint32_t version;
    GUID profileGUID;
    std::uint32_t gopLength;
    std::int32_t frameIntervalP;
    std::uint32_t monoChromeEncoding;
    std::uint32_t frameFieldMode;
    std::uint32_t mvPrecision;
    NV_ENC_RC_PARAMS rcParams;
    NV_ENC_CODEC_CONFIG encodeCodecConfig;
    std::uint32_t reserved[278];
    void* reserved2[64];
};

// The preset lookup's in/out structure, 5128 bytes.
struct NV_ENC_PRESET_CONFIG {
    std::uint32_t version;
    std::uint32_t reserved;
    NV_ENC_CONFIG presetCfg;
    std::uint32_t reserved1[256];
    void* reserved2[64];
};

struct NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS {
    std::uint32_t version;
    NV_ENC_DEVICE_TYPE deviceType;
    void* device;
    void* reserved;
    std::uint32_t apiVersion;
    std::uint32_t reserved1[253];
    void* reserved2[64];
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
    std::uint32_t flags68;  // slice offsets, sub-frame writes, ME hints, ...: all off
    std::uint32_t privDataSize;
    std::uint32_t reserved;
    void* privData;
    NV_ENC_CONFIG* encodeConfig;
    std::uint32_t maxEncodeWidth;
    std::uint32_t maxEncodeHeight;
    std::uint32_t maxMEHintCountsPerBlock[8];
    NV_ENC_TUNING_INFO tuningInfo;
    std::uint32_t reserved140[3 + 284];  // buffer format, state buffers, statistics level, reserved
    void* reserved2[64];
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
    void* pInputFencePoint;
    std::uint32_t chromaOffset[2];
    std::uint32_t reserved1[246];
    void* reserved2[61];
};

struct NV_ENC_CREATE_BITSTREAM_BUFFER {
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t memoryHeap;
    std::uint32_t reserved;
    NV_ENC_OUTPUT_PTR bitstreamBuffer;  // out
    void* bitstreamBufferPtr;
    std::uint32_t reserved1[58];
    void* reserved2[64];
};

struct NV_ENC_MAP_INPUT_RESOURCE {
    std::uint32_t version;
    std::uint32_t subResourceIndex;
    void* inputResource;
    NV_ENC_REGISTERED_PTR registeredResource;
    NV_ENC_INPUT_PTR mappedResource;       // out
    NV_ENC_BUFFER_FORMAT mappedBufferFmt;  // out
    std::uint32_t reserved1[251];
    void* reserved2[63];
};

struct NV_ENC_PIC_PARAMS {
    std::uint32_t version;
    std::uint32_t inputWidth;
    std::uint32_t inputHeight;
    std::uint32_t inputPitch;
    std::uint32_t encodePicFlags;
    std::uint32_t frameIdx;
    std::uint64_t inputTimeStamp;
    std::uint64_t inputDuration;
    NV_ENC_INPUT_PTR inputBuffer;
    NV_ENC_OUTPUT_PTR outputBitstream;
    void* completionEvent;
    NV_ENC_BUFFER_FORMAT bufferFmt;
    NV_ENC_PIC_STRUCT pictureStruct;
    std::uint32_t pictureType;
    // The codec's picture parameters (a union at 80) and the rest: zero for
    // a picture whose type the encoder decides.
    std::uint32_t reserved76[821];
};

struct NV_ENC_LOCK_BITSTREAM {
    std::uint32_t version;
    std::uint32_t doNotWait : 1;
    std::uint32_t ltrFrame : 1;
    std::uint32_t getRCStats : 1;
    std::uint32_t reservedBitFields : 29;
    NV_ENC_OUTPUT_PTR outputBitstream;
    std::uint32_t* sliceOffsets;
    std::uint32_t frameIdx;
    std::uint32_t hwEncodeStatus;
    std::uint32_t numSlices;
    std::uint32_t bitstreamSizeInBytes;  // out
    std::uint64_t outputTimeStamp;
    std::uint64_t outputDuration;
    void* bitstreamBufferPtr;       // out
    std::uint32_t reserved64[370];  // picture type, statistics, reserved
};

// The entry points, filled in by NvEncodeAPICreateInstance: 43 slots in the
// driver's order, then reserved slots. Slots the program never calls are
// kept as untyped pointers so the ones it calls sit where the driver
// writes them.
struct NV_ENCODE_API_FUNCTION_LIST {
    std::uint32_t version;
    std::uint32_t reserved;
    void* slots0to10[11];  // the older session, capability and preset calls
    NVENCSTATUS(NVENCAPI* nvEncInitializeEncoder)(void* encoder, NV_ENC_INITIALIZE_PARAMS* params);
    void* slots12to13[2];  // input buffers in system memory
    NVENCSTATUS(NVENCAPI* nvEncCreateBitstreamBuffer)(void* encoder, NV_ENC_CREATE_BITSTREAM_BUFFER* params);
    NVENCSTATUS(NVENCAPI* nvEncDestroyBitstreamBuffer)(void* encoder, NV_ENC_OUTPUT_PTR buffer);
    NVENCSTATUS(NVENCAPI* nvEncEncodePicture)(void* encoder, NV_ENC_PIC_PARAMS* params);
    NVENCSTATUS(NVENCAPI* nvEncLockBitstream)(void* encoder, NV_ENC_LOCK_BITSTREAM* params);
    NVENCSTATUS(NVENCAPI* nvEncUnlockBitstream)(void* encoder, NV_ENC_OUTPUT_PTR buffer);
    void* slots19to24[6];  // input-buffer locks, statistics, sequence parameters, async events
    NVENCSTATUS(NVENCAPI* nvEncMapInputResource)(void* encoder, NV_ENC_MAP_INPUT_RESOURCE* params);
    NVENCSTATUS(NVENCAPI* nvEncUnmapInputResource)(void* encoder, NV_ENC_INPUT_PTR mapped);
    NVENCSTATUS(NVENCAPI* nvEncDestroyEncoder)(void* encoder);
    void* slot28;  // reference-picture invalidation
    NVENCSTATUS(NVENCAPI* nvEncOpenEncodeSessionEx)(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS* params, void** encoder);
    NVENCSTATUS(NVENCAPI* nvEncRegisterResource)(void* encoder, NV_ENC_REGISTER_RESOURCE* params);
    NVENCSTATUS(NVENCAPI* nvEncUnregisterResource)(void* encoder, NV_ENC_REGISTERED_PTR resource);
    void* slots32to36[5];  // reconfiguration, motion-estimation-only mode
    const char*(NVENCAPI* nvEncGetLastErrorString)(void* encoder);
    void* slot38;  // CUDA streams
    // GUIDs by value: the compiler passes them as the platform's convention
    // says (a hidden copy on Win64, two registers on System V).
    NVENCSTATUS(NVENCAPI* nvEncGetEncodePresetConfigEx)
    (void* encoder, GUID encodeGUID, GUID presetGUID, NV_ENC_TUNING_INFO tuningInfo,
     NV_ENC_PRESET_CONFIG* presetConfig);
    void* slots40to42[3];  // extended sequence parameters, state restore, look-ahead
    void* reserved2[275];
};

// The two exports of the driver module.
using PNVENCODEAPICREATEINSTANCE = NVENCSTATUS(NVENCAPI*)(NV_ENCODE_API_FUNCTION_LIST* functionList);
// The newest interface version the driver offers, packed as major << 4 |
// minor (12.2 is 0xC2), unlike NVENCAPI_VERSION.
using PNVENCODEAPIGETMAXSUPPORTEDVERSION = NVENCSTATUS(NVENCAPI*)(std::uint32_t* version);
constexpr std::uint32_t nvencDriverVersion(std::uint32_t major, std::uint32_t minor) { return (major << 4) | minor; }

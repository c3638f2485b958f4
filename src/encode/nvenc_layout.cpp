// The NVENC 12.2 binary layout, checked where the compiler can see it: the
// size and alignment of every structure the program hands to the driver,
// the offset of every field the program or the simulated driver touches,
// and the slot of every entry point it calls. A structure that is too small
// lets the driver write past the program's object; a field at the wrong
// offset sends a value the driver reads as something else. The bitfield
// positions, which offsetof cannot see, are checked by the NVENC layout test.
#include <cstddef>

#include "platform/nvenc_api.h"

#define VYM_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
#define VYM_SIZE(type, size, align)                       \
    static_assert(sizeof(type) == (size), #type " size"); \
    static_assert(alignof(type) == (align), #type " alignment")

VYM_SIZE(GUID, 16, 4);
VYM_AT(GUID, Data1, 0);
VYM_AT(GUID, Data2, 4);
VYM_AT(GUID, Data3, 6);
VYM_AT(GUID, Data4, 8);

static_assert(sizeof(NVENCSTATUS) == 4 && sizeof(NV_ENC_TUNING_INFO) == 4 && sizeof(NV_ENC_DEVICE_TYPE) == 4);
static_assert(sizeof(NV_ENC_INPUT_RESOURCE_TYPE) == 4 && sizeof(NV_ENC_BUFFER_FORMAT) == 4);
static_assert(sizeof(NV_ENC_BUFFER_USAGE) == 4 && sizeof(NV_ENC_PARAMS_RC_MODE) == 4);
static_assert(sizeof(NV_ENC_VUI_VIDEO_FORMAT) == 4 && sizeof(NV_ENC_PIC_STRUCT) == 4);
static_assert(sizeof(NV_ENC_MULTI_PASS) == 4 && sizeof(NV_ENC_VUI_COLOR_PRIMARIES) == 4);
static_assert(sizeof(NV_ENC_VUI_TRANSFER_CHARACTERISTIC) == 4 && sizeof(NV_ENC_VUI_MATRIX_COEFFS) == 4);
static_assert(sizeof(NV_ENC_INPUT_PTR) == 8 && sizeof(NV_ENC_OUTPUT_PTR) == 8 && sizeof(NV_ENC_REGISTERED_PTR) == 8);

VYM_SIZE(NV_ENCODE_API_FUNCTION_LIST, 2552, 8);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, version, 0);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, reserved, 4);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncInitializeEncoder, 96);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncCreateBitstreamBuffer, 120);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncDestroyBitstreamBuffer, 128);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncEncodePicture, 136);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncLockBitstream, 144);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncUnlockBitstream, 152);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncMapInputResource, 208);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncUnmapInputResource, 216);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncDestroyEncoder, 224);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncOpenEncodeSessionEx, 240);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncRegisterResource, 248);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncUnregisterResource, 256);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncGetLastErrorString, 304);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, nvEncGetEncodePresetConfigEx, 320);
VYM_AT(NV_ENCODE_API_FUNCTION_LIST, reserved2, 352);

VYM_SIZE(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, 1552, 8);
VYM_AT(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, version, 0);
VYM_AT(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, deviceType, 4);
VYM_AT(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, device, 8);
VYM_AT(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, reserved, 16);
VYM_AT(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS, apiVersion, 24);

VYM_SIZE(NV_ENC_PRESET_CONFIG, 5128, 8);
VYM_AT(NV_ENC_PRESET_CONFIG, version, 0);
VYM_AT(NV_ENC_PRESET_CONFIG, reserved, 4);
VYM_AT(NV_ENC_PRESET_CONFIG, presetCfg, 8);
VYM_AT(NV_ENC_PRESET_CONFIG, presetCfg.version, 8);

VYM_SIZE(NV_ENC_CONFIG, 3584, 8);
VYM_AT(NV_ENC_CONFIG, version, 0);
VYM_AT(NV_ENC_CONFIG, profileGUID, 4);
VYM_AT(NV_ENC_CONFIG, gopLength, 20);
VYM_AT(NV_ENC_CONFIG, frameIntervalP, 24);
VYM_AT(NV_ENC_CONFIG, rcParams, 40);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig, 168);
VYM_AT(NV_ENC_CONFIG, rcParams.version, 40);
VYM_AT(NV_ENC_CONFIG, rcParams.rateControlMode, 44);
VYM_AT(NV_ENC_CONFIG, rcParams.averageBitRate, 60);
VYM_AT(NV_ENC_CONFIG, rcParams.maxBitRate, 64);
VYM_AT(NV_ENC_CONFIG, rcParams.vbvBufferSize, 68);
VYM_AT(NV_ENC_CONFIG, rcParams.vbvInitialDelay, 72);
VYM_AT(NV_ENC_CONFIG, rcParams.targetQuality, 128);
VYM_AT(NV_ENC_CONFIG, rcParams.multiPass, 140);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config, 168);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.level, 172);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.idrPeriod, 176);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.h264VUIParameters, 240);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.h264VUIParameters.videoSignalTypePresentFlag, 248);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.h264VUIParameters.videoFormat, 252);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.h264VUIParameters.videoFullRangeFlag, 256);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.h264VUIParameters.colourDescriptionPresentFlag, 260);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.h264VUIParameters.colourPrimaries, 264);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.h264VUIParameters.transferCharacteristics, 268);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.h264VUIParameters.colourMatrix, 272);
VYM_AT(NV_ENC_CONFIG, encodeCodecConfig.h264Config.chromaFormatIDC, 360);
VYM_AT(NV_ENC_CONFIG, reserved, 1960);

VYM_SIZE(NV_ENC_RC_PARAMS, 128, 4);
VYM_AT(NV_ENC_RC_PARAMS, version, 0);
VYM_AT(NV_ENC_RC_PARAMS, rateControlMode, 4);
VYM_AT(NV_ENC_RC_PARAMS, averageBitRate, 20);
VYM_AT(NV_ENC_RC_PARAMS, maxBitRate, 24);
VYM_AT(NV_ENC_RC_PARAMS, vbvBufferSize, 28);
VYM_AT(NV_ENC_RC_PARAMS, vbvInitialDelay, 32);
VYM_AT(NV_ENC_RC_PARAMS, qpLimits, 40);
VYM_AT(NV_ENC_RC_PARAMS, targetQuality, 88);
VYM_AT(NV_ENC_RC_PARAMS, multiPass, 100);

VYM_SIZE(NV_ENC_CODEC_CONFIG, 1792, 8);
VYM_AT(NV_ENC_CODEC_CONFIG, h264Config, 0);

VYM_SIZE(NV_ENC_CONFIG_H264, 1792, 8);
VYM_AT(NV_ENC_CONFIG_H264, level, 4);
VYM_AT(NV_ENC_CONFIG_H264, idrPeriod, 8);
VYM_AT(NV_ENC_CONFIG_H264, h264VUIParameters, 72);
VYM_AT(NV_ENC_CONFIG_H264, ltrNumFrames, 184);
VYM_AT(NV_ENC_CONFIG_H264, chromaFormatIDC, 192);

VYM_SIZE(NV_ENC_CONFIG_H264_VUI_PARAMETERS, 112, 4);
VYM_AT(NV_ENC_CONFIG_H264_VUI_PARAMETERS, videoSignalTypePresentFlag, 8);
VYM_AT(NV_ENC_CONFIG_H264_VUI_PARAMETERS, videoFormat, 12);
VYM_AT(NV_ENC_CONFIG_H264_VUI_PARAMETERS, videoFullRangeFlag, 16);
VYM_AT(NV_ENC_CONFIG_H264_VUI_PARAMETERS, colourDescriptionPresentFlag, 20);
VYM_AT(NV_ENC_CONFIG_H264_VUI_PARAMETERS, colourPrimaries, 24);
VYM_AT(NV_ENC_CONFIG_H264_VUI_PARAMETERS, transferCharacteristics, 28);
VYM_AT(NV_ENC_CONFIG_H264_VUI_PARAMETERS, colourMatrix, 32);

VYM_SIZE(NV_ENC_INITIALIZE_PARAMS, 1800, 8);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, version, 0);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, encodeGUID, 4);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, presetGUID, 20);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, encodeWidth, 36);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, encodeHeight, 40);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, darWidth, 44);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, darHeight, 48);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, frameRateNum, 52);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, frameRateDen, 56);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, enableEncodeAsync, 60);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, enablePTD, 64);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, flags68, 68);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, privDataSize, 72);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, privData, 80);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, encodeConfig, 88);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, maxEncodeWidth, 96);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, maxEncodeHeight, 100);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, maxMEHintCountsPerBlock, 104);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, tuningInfo, 136);
VYM_AT(NV_ENC_INITIALIZE_PARAMS, reserved140, 140);

VYM_SIZE(NV_ENC_REGISTER_RESOURCE, 1536, 8);
VYM_AT(NV_ENC_REGISTER_RESOURCE, version, 0);
VYM_AT(NV_ENC_REGISTER_RESOURCE, resourceType, 4);
VYM_AT(NV_ENC_REGISTER_RESOURCE, width, 8);
VYM_AT(NV_ENC_REGISTER_RESOURCE, height, 12);
VYM_AT(NV_ENC_REGISTER_RESOURCE, pitch, 16);
VYM_AT(NV_ENC_REGISTER_RESOURCE, subResourceIndex, 20);
VYM_AT(NV_ENC_REGISTER_RESOURCE, resourceToRegister, 24);
VYM_AT(NV_ENC_REGISTER_RESOURCE, registeredResource, 32);
VYM_AT(NV_ENC_REGISTER_RESOURCE, bufferFormat, 40);
VYM_AT(NV_ENC_REGISTER_RESOURCE, bufferUsage, 44);
VYM_AT(NV_ENC_REGISTER_RESOURCE, pInputFencePoint, 48);

VYM_SIZE(NV_ENC_CREATE_BITSTREAM_BUFFER, 776, 8);
VYM_AT(NV_ENC_CREATE_BITSTREAM_BUFFER, version, 0);
VYM_AT(NV_ENC_CREATE_BITSTREAM_BUFFER, size, 4);
VYM_AT(NV_ENC_CREATE_BITSTREAM_BUFFER, bitstreamBuffer, 16);
VYM_AT(NV_ENC_CREATE_BITSTREAM_BUFFER, bitstreamBufferPtr, 24);

VYM_SIZE(NV_ENC_MAP_INPUT_RESOURCE, 1544, 8);
VYM_AT(NV_ENC_MAP_INPUT_RESOURCE, version, 0);
VYM_AT(NV_ENC_MAP_INPUT_RESOURCE, subResourceIndex, 4);
VYM_AT(NV_ENC_MAP_INPUT_RESOURCE, inputResource, 8);
VYM_AT(NV_ENC_MAP_INPUT_RESOURCE, registeredResource, 16);
VYM_AT(NV_ENC_MAP_INPUT_RESOURCE, mappedResource, 24);
VYM_AT(NV_ENC_MAP_INPUT_RESOURCE, mappedBufferFmt, 32);

VYM_SIZE(NV_ENC_PIC_PARAMS, 3360, 8);
VYM_AT(NV_ENC_PIC_PARAMS, version, 0);
VYM_AT(NV_ENC_PIC_PARAMS, inputWidth, 4);
VYM_AT(NV_ENC_PIC_PARAMS, inputHeight, 8);
VYM_AT(NV_ENC_PIC_PARAMS, inputPitch, 12);
VYM_AT(NV_ENC_PIC_PARAMS, encodePicFlags, 16);
VYM_AT(NV_ENC_PIC_PARAMS, frameIdx, 20);
VYM_AT(NV_ENC_PIC_PARAMS, inputTimeStamp, 24);
VYM_AT(NV_ENC_PIC_PARAMS, inputDuration, 32);
VYM_AT(NV_ENC_PIC_PARAMS, inputBuffer, 40);
VYM_AT(NV_ENC_PIC_PARAMS, outputBitstream, 48);
VYM_AT(NV_ENC_PIC_PARAMS, completionEvent, 56);
VYM_AT(NV_ENC_PIC_PARAMS, bufferFmt, 64);
VYM_AT(NV_ENC_PIC_PARAMS, pictureStruct, 68);
VYM_AT(NV_ENC_PIC_PARAMS, pictureType, 72);

VYM_SIZE(NV_ENC_LOCK_BITSTREAM, 1544, 8);
VYM_AT(NV_ENC_LOCK_BITSTREAM, version, 0);
VYM_AT(NV_ENC_LOCK_BITSTREAM, outputBitstream, 8);
VYM_AT(NV_ENC_LOCK_BITSTREAM, sliceOffsets, 16);
VYM_AT(NV_ENC_LOCK_BITSTREAM, bitstreamSizeInBytes, 36);
VYM_AT(NV_ENC_LOCK_BITSTREAM, outputTimeStamp, 40);
VYM_AT(NV_ENC_LOCK_BITSTREAM, bitstreamBufferPtr, 56);

static_assert(NVENCAPI_VERSION == 0x0200000cu && NV_ENCODE_API_FUNCTION_LIST_VER == 0x7202000cu);
static_assert(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER == 0x7201000cu && NV_ENC_PRESET_CONFIG_VER == 0xf205000cu);
static_assert(NV_ENC_CONFIG_VER == 0xf209000cu && NV_ENC_RC_PARAMS_VER == 0x7201000cu);
static_assert(NV_ENC_INITIALIZE_PARAMS_VER == 0xf207000cu && NV_ENC_REGISTER_RESOURCE_VER == 0x7205000cu);
static_assert(NV_ENC_CREATE_BITSTREAM_BUFFER_VER == 0x7201000cu && NV_ENC_MAP_INPUT_RESOURCE_VER == 0x7204000cu);
static_assert(NV_ENC_PIC_PARAMS_VER == 0xf207000cu && NV_ENC_LOCK_BITSTREAM_VER == 0xf202000cu);

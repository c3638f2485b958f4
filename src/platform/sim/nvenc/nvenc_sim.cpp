#include <cstdio>
#include <cstring>

#include "platform/faults.h"
#include "platform/modules.h"
#include "platform/sim/nvenc/nvenc_sim_state.h"
#include "platform/unknown.h"
#include "platform/d3d11.h"

namespace sim::nvenc {
namespace detail {

Driver& driver() {
    static Driver* d = new Driver();
    return *d;
}

Session* sessionOf(void* handle) {
    for (auto& s : driver().sessions)
        if (s.get() == handle) return s.get();
    return nullptr;
}

NVENCSTATUS enter(const char* entry, Session* session) {
    driver().record.calls.push_back(entry);
    auto status = static_cast<NVENCSTATUS>(platform::faults::hit(entry));
    if (status != NV_ENC_SUCCESS && session != nullptr) session->lastError = driver().script.lastError;
    return status;
}

NVENCSTATUS refuse(Session* session, NVENCSTATUS status, const std::string& why) {
    if (session != nullptr) session->lastError = why;
    return status;
}

bool versionOk(Session* session, const char* structure, std::uint32_t version, std::uint32_t expected,
               NVENCSTATUS& status) {
    if (version == expected) return true;
    char text[128];
    std::snprintf(text, sizeof(text), "%s version 0x%08x, expected 0x%08x", structure, version, expected);
    status = refuse(session, NV_ENC_ERR_INVALID_VERSION, text);
    return false;
}

bool zeroBetween(const void* structure, std::size_t from, std::size_t to) {
    const auto* bytes = static_cast<const unsigned char*>(structure);
    for (std::size_t i = from; i < to; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

namespace {

NVENCSTATUS NVENCAPI openSession(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS* params, void** encoder) {
    if (NVENCSTATUS status = enter("nvEncOpenEncodeSessionEx", nullptr)) return status;
    if (params == nullptr || encoder == nullptr) return NV_ENC_ERR_INVALID_PTR;
    driver().record.session = *params;
    NVENCSTATUS status = NV_ENC_SUCCESS;
    if (!versionOk(nullptr, "NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS", params->version,
                   NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER, status) ||
        !reservedZero(nullptr, "NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS", *params, {{16, 24}, {28, 0}}, status))
        return status;
    if (params->apiVersion != NVENCAPI_VERSION) return NV_ENC_ERR_INVALID_VERSION;
    if (params->deviceType != NV_ENC_DEVICE_TYPE_DIRECTX) return NV_ENC_ERR_UNSUPPORTED_DEVICE;
    // The device must be a Direct3D 11 device, as the driver would insist.
    auto* unknown = static_cast<IUnknown*>(params->device);
    ID3D11Device* d3d = nullptr;
    if (unknown == nullptr || FAILED(unknown->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&d3d))))
        return NV_ENC_ERR_INVALID_DEVICE;
    d3d->Release();
    driver().sessions.push_back(std::make_unique<Session>());
    *encoder = driver().sessions.back().get();
    ++driver().record.liveSessions;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI getPresetConfig(void* encoder, GUID codec, GUID preset, NV_ENC_TUNING_INFO tuning,
                                     NV_ENC_PRESET_CONFIG* config) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncGetEncodePresetConfigEx", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    if (config == nullptr) return refuse(session, NV_ENC_ERR_INVALID_PTR, "no preset structure");
    DriverRecord& record = driver().record;
    record.presetRequest = *config;
    record.presetCodec = codec;
    record.presetPreset = preset;
    record.presetTuning = tuning;
    NVENCSTATUS status = NV_ENC_SUCCESS;
    if (!versionOk(session, "NV_ENC_PRESET_CONFIG", config->version, NV_ENC_PRESET_CONFIG_VER, status) ||
        !versionOk(session, "NV_ENC_CONFIG", config->presetCfg.version, NV_ENC_CONFIG_VER, status) ||
        !reservedZero(session, "NV_ENC_PRESET_CONFIG", *config, {{4, 8}, {3592, 0}}, status))
        return status;
    if (codec != NV_ENC_CODEC_H264_GUID) return refuse(session, NV_ENC_ERR_INVALID_PARAM, "unknown codec");
    if (preset != NV_ENC_PRESET_P1_GUID || tuning != NV_ENC_TUNING_INFO_ULTRA_LOW_LATENCY ||
        !driver().script.hasUltraLowLatencyP1)
        return refuse(session, NV_ENC_ERR_UNSUPPORTED_PARAM, "preset not supported for this tuning");
    config->presetCfg = ultraLowLatencyP1();
    return NV_ENC_SUCCESS;
}

// The configuration an H.264 session can take; the first fault found, or
// null when it is sound.
const char* configurationFault(const NV_ENC_INITIALIZE_PARAMS& p, const NV_ENC_CONFIG& c) {
    if (p.encodeGUID != NV_ENC_CODEC_H264_GUID) return "unknown codec";
    if (p.presetGUID != NV_ENC_PRESET_P1_GUID) return "unknown preset";
    if (p.tuningInfo != NV_ENC_TUNING_INFO_ULTRA_LOW_LATENCY) return "tuning does not match the preset";
    if (p.encodeWidth == 0 || p.encodeHeight == 0 || (p.encodeWidth | p.encodeHeight) & 1) return "bad picture size";
    if (p.maxEncodeWidth < p.encodeWidth || p.maxEncodeHeight < p.encodeHeight) return "maximum size below size";
    if (p.darWidth == 0 || p.darHeight == 0) return "no display aspect ratio";
    if (p.frameRateNum == 0 || p.frameRateDen == 0) return "no frame rate";
    if (p.enableEncodeAsync != 0) return "asynchronous mode needs completion events";
    if (c.profileGUID != NV_ENC_H264_PROFILE_HIGH_GUID && c.profileGUID != GUID{}) return "unknown profile";
    if (c.gopLength == 0 || c.frameIntervalP < 1) return "bad GOP structure";
    const NV_ENC_RC_PARAMS& rc = c.rcParams;
    if (rc.rateControlMode > NV_ENC_PARAMS_RC_CBR) return "unknown rate control mode";
    if (rc.rateControlMode == NV_ENC_PARAMS_RC_VBR && rc.maxBitRate < rc.averageBitRate)
        return "peak rate below mean rate";
    if (rc.targetQuality > 51) return "target quality above 51";
    const NV_ENC_CONFIG_H264& h = c.encodeCodecConfig.h264Config;
    if (h.chromaFormatIDC != 1) return "only 4:2:0 input is supported";
    if (h.disableSPSPPS != 0 && h.repeatSPSPPS != 0) return "parameter sets both disabled and repeated";
    return nullptr;
}

NVENCSTATUS NVENCAPI initializeEncoder(void* encoder, NV_ENC_INITIALIZE_PARAMS* params) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncInitializeEncoder", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    if (params == nullptr || params->encodeConfig == nullptr)
        return refuse(session, NV_ENC_ERR_INVALID_PTR, "no configuration");
    DriverRecord& record = driver().record;
    record.init = *params;
    record.config = *params->encodeConfig;
    record.init.encodeConfig = nullptr;  // the program's local is gone after the call
    NVENCSTATUS status = NV_ENC_SUCCESS;
    if (!versionOk(session, "NV_ENC_INITIALIZE_PARAMS", params->version, NV_ENC_INITIALIZE_PARAMS_VER, status) ||
        !versionOk(session, "NV_ENC_CONFIG", params->encodeConfig->version, NV_ENC_CONFIG_VER, status) ||
        !reservedZero(session, "NV_ENC_INITIALIZE_PARAMS", *params, {{68, 88}, {104, 136}, {140, 0}}, status))
        return status;
    if (session->initialized) return refuse(session, NV_ENC_ERR_INVALID_CALL, "already initialised");
    if (const char* fault = configurationFault(*params, *params->encodeConfig))
        return refuse(session, NV_ENC_ERR_INVALID_PARAM, fault);
    session->initialized = true;
    session->config = *params->encodeConfig;
    session->width = params->encodeWidth;
    session->height = params->encodeHeight;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI destroyEncoder(void* encoder) {
    Session* session = sessionOf(encoder);
    if (NVENCSTATUS status = enter("nvEncDestroyEncoder", session)) return status;
    if (session == nullptr) return NV_ENC_ERR_INVALID_ENCODERDEVICE;
    Driver& d = driver();
    d.record.leftAtDestroy += static_cast<int>(session->registrations.size() + session->bitstreams.size());
    d.record.liveRegistrations -= static_cast<int>(session->registrations.size());
    d.record.liveBitstreams -= static_cast<int>(session->bitstreams.size());
    d.record.liveMappings -= static_cast<int>(session->mappings.size());
    for (const auto& b : session->bitstreams) d.record.lockedBitstreams -= b->locked ? 1 : 0;
    for (auto it = d.sessions.begin(); it != d.sessions.end(); ++it) {
        if (it->get() == session) {
            d.sessions.erase(it);
            break;
        }
    }
    --d.record.liveSessions;
    return NV_ENC_SUCCESS;
}

const char* NVENCAPI lastErrorString(void* encoder) {
    Session* session = sessionOf(encoder);
    driver().record.calls.push_back("nvEncGetLastErrorString");
    return session != nullptr ? session->lastError.c_str() : nullptr;
}

NVENCSTATUS NVENCAPI createInstance(NV_ENCODE_API_FUNCTION_LIST* list) {
    if (NVENCSTATUS status = enter("NvEncodeAPICreateInstance", nullptr)) return status;
    if (list == nullptr) return NV_ENC_ERR_INVALID_PTR;
    driver().record.functionListVersion = list->version;
    if (list->version != NV_ENCODE_API_FUNCTION_LIST_VER) return NV_ENC_ERR_INVALID_VERSION;
    const DriverScript& script = driver().script;
    list->nvEncOpenEncodeSessionEx = openSession;
    list->nvEncGetEncodePresetConfigEx = getPresetConfig;
    list->nvEncInitializeEncoder = initializeEncoder;
    list->nvEncRegisterResource = registerResource;
    list->nvEncUnregisterResource = unregisterResource;
    list->nvEncCreateBitstreamBuffer = createBitstreamBuffer;
    list->nvEncDestroyBitstreamBuffer = destroyBitstreamBuffer;
    list->nvEncMapInputResource = mapInputResource;
    list->nvEncUnmapInputResource = unmapInputResource;
    list->nvEncEncodePicture = encodePicture;
    list->nvEncLockBitstream = lockBitstream;
    list->nvEncUnlockBitstream = unlockBitstream;
    list->nvEncDestroyEncoder = destroyEncoder;
    list->nvEncGetLastErrorString = script.hasLastErrorString ? lastErrorString : nullptr;
    if (script.missingEntry == "nvEncLockBitstream") list->nvEncLockBitstream = nullptr;
    if (script.missingEntry == "nvEncDestroyEncoder") list->nvEncDestroyEncoder = nullptr;
    if (script.missingEntry == "nvEncGetEncodePresetConfigEx") list->nvEncGetEncodePresetConfigEx = nullptr;
    return NV_ENC_SUCCESS;
}

NVENCSTATUS NVENCAPI maxSupportedVersion(std::uint32_t* version) {
    if (NVENCSTATUS status = enter("NvEncodeAPIGetMaxSupportedVersion", nullptr)) return status;
    if (version == nullptr) return NV_ENC_ERR_INVALID_PTR;
    *version = driver().script.maxSupportedVersion;
    return NV_ENC_SUCCESS;
}

FARPROC lookup(const char* symbol) {
    if (std::strcmp(symbol, "NvEncodeAPICreateInstance") == 0 && driver().script.exportsCreateInstance)
        return reinterpret_cast<FARPROC>(createInstance);
    if (std::strcmp(symbol, "NvEncodeAPIGetMaxSupportedVersion") == 0 && driver().script.exportsMaxSupportedVersion)
        return reinterpret_cast<FARPROC>(maxSupportedVersion);
    return nullptr;
}

}  // namespace
}  // namespace detail

NV_ENC_CONFIG ultraLowLatencyP1() {
    NV_ENC_CONFIG c{};
    c.version = NV_ENC_CONFIG_VER;
    c.gopLength = NVENC_INFINITE_GOPLENGTH;
    c.frameIntervalP = 1;
    c.rcParams.rateControlMode = NV_ENC_PARAMS_RC_CBR;
    c.rcParams.averageBitRate = 10'000'000;
    c.rcParams.version = NV_ENC_RC_PARAMS_VER;
    c.rcParams.multiPass = NV_ENC_TWO_PASS_QUARTER_RESOLUTION;
    c.rcParams.zeroReorderDelay = 0;
    // Flags beside the ones the program sets, in the same words: a program
    // that wrote whole words would lose them.
    c.rcParams.enableAQ = 1;
    c.rcParams.aqStrength = 8;
    NV_ENC_CONFIG_H264& h = c.encodeCodecConfig.h264Config;
    h.idrPeriod = NVENC_INFINITE_GOPLENGTH;
    h.chromaFormatIDC = 1;
    h.outputAUD = 1;
    h.disableSVCPrefixNalu = 1;
    h.enableFillerDataInsertion = 1;
    h.h264VUIParameters.videoFormat = NV_ENC_VUI_VIDEO_FORMAT_UNSPECIFIED;
    h.h264VUIParameters.colourPrimaries = NV_ENC_VUI_COLOR_PRIMARIES_UNSPECIFIED;
    h.h264VUIParameters.transferCharacteristics = NV_ENC_VUI_TRANSFER_CHARACTERISTIC_UNSPECIFIED;
    h.h264VUIParameters.colourMatrix = NV_ENC_VUI_MATRIX_COEFFS_UNSPECIFIED;
    return c;
}

void install(platform::modules::Folder folder) {
    uninstall();
    platform::modules::registerModule("nvEncodeAPI64.dll", detail::lookup, folder);
}

void uninstall() {
    platform::modules::unregisterModule("nvEncodeAPI64.dll", platform::modules::Folder::System32);
    platform::modules::unregisterModule("nvEncodeAPI64.dll", platform::modules::Folder::Program);
    detail::Driver& d = detail::driver();
    d.sessions.clear();
    d.script = DriverScript{};
    d.record = DriverRecord{};
}

DriverScript& script() { return detail::driver().script; }
const DriverRecord& record() { return detail::driver().record; }

}  // namespace sim::nvenc

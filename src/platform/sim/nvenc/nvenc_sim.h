// A simulated NVIDIA driver module for tests. install() registers it under
// "nvEncodeAPI64.dll", so the direct encoder loads it as it would load the
// driver. It checks every structure version and the configuration it is
// given, answers a wrong one with NV_ENC_ERR_INVALID_VERSION or
// NV_ENC_ERR_INVALID_PARAM and a last-error text, and encodes pictures into
// scripted Annex-B bytes.
//
// Any step fails on demand through the fault plan, under the entry point's
// name: platform::faults::failOn("nvEncInitializeEncoder", 1,
// NV_ENC_ERR_UNSUPPORTED_PARAM). A step failed that way reports
// DriverScript::lastError as the driver's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "platform/nvenc_api.h"

namespace sim::nvenc {

struct DriverScript {
    // The module exports NvEncodeAPICreateInstance.
    bool exportsCreateInstance = true;
    // The module exports NvEncodeAPIGetMaxSupportedVersion, which answers
    // this version (major << 4 | minor).
    bool exportsMaxSupportedVersion = true;
    std::uint32_t maxSupportedVersion = nvencDriverVersion(12, 2);
    // The function list carries nvEncGetLastErrorString.
    bool hasLastErrorString = true;
    // Name of an entry point the driver leaves empty in the function list
    // (a driver older than the interface), or empty for none.
    std::string missingEntry;
    // The driver knows the P1 preset with ultra-low-latency tuning; without
    // it the preset lookup fails with NV_ENC_ERR_UNSUPPORTED_PARAM.
    bool hasUltraLowLatencyP1 = true;
    // The driver's text after a failure armed through the fault plan.
    std::string lastError;
    // Parameter sets put before IDR pictures that carry them (NAL units
    // without start codes) and the size of each picture's slice NAL unit.
    std::vector<unsigned char> sps = {0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40, 0x78};
    std::vector<unsigned char> pps = {0x68, 0xEE, 0x3C, 0x80};
    std::size_t sliceBytes = 24;
};

// One picture the driver encoded.
struct EncodedPicture {
    NV_ENC_PIC_PARAMS params;
    bool idr;
    bool withParameterSets;
    int textureIndex;  // registration order of the texture it read
    std::vector<unsigned char> bytes;
};

// What the program handed to the driver, and what it left behind.
struct DriverRecord {
    std::vector<std::string> calls;  // entry points in the order called
    std::uint32_t functionListVersion = 0;
    NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS session{};
    NV_ENC_PRESET_CONFIG presetRequest{};  // as the program passed it in
    GUID presetCodec{};
    GUID presetPreset{};
    NV_ENC_TUNING_INFO presetTuning = NV_ENC_TUNING_INFO_UNDEFINED;
    NV_ENC_INITIALIZE_PARAMS init{};
    NV_ENC_CONFIG config{};  // the configuration init pointed at
    std::vector<NV_ENC_REGISTER_RESOURCE> registrations;
    std::vector<EncodedPicture> pictures;
    int liveSessions = 0;
    int liveRegistrations = 0;
    int liveBitstreams = 0;
    int liveMappings = 0;
    int lockedBitstreams = 0;
    // Registrations or buffers still there when their session was destroyed.
    int leftAtDestroy = 0;
};

// The preset values the driver reports for P1 with ultra-low-latency
// tuning; fields the program does not set keep these.
NV_ENC_CONFIG ultraLowLatencyP1();

// Registers the module with a fresh script and record, in the system's
// folder where the driver puts it or, as a planted copy, in the program's
// own; uninstall() removes it and frees whatever the program left open.
void install(platform::modules::Folder folder = platform::modules::Folder::System32);
void uninstall();
DriverScript& script();
const DriverRecord& record();

}  // namespace sim::nvenc

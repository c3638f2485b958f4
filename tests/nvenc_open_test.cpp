#include <string>

#include "nvenc_fixture.h"

namespace {

using sim::nvenc::record;
using sim::nvenc::script;

TEST_F(NvencTest, WithoutTheDriverModuleOpenFailsAndLeavesTheObjectEmpty) {
    sim::nvenc::uninstall();
    EXPECT_FALSE(openDefault());
    EXPECT_STREQ(nvenc.errorText, "no NVIDIA encoder driver (nvEncodeAPI64.dll)");
    EXPECT_EQ(nvenc.library, nullptr);
    EXPECT_EQ(nvenc.encoderHandle, nullptr);
    EXPECT_EQ(nvenc.width, kWidth);
    EXPECT_EQ(nvenc.height, kHeight);
    EXPECT_EQ(platform::modules::loadedCount(), 0);
}

TEST_F(NvencTest, LoadingStepsCloseTheObjectThemselves) {
    struct Case {
        const char* what;
        void (*arrange)();
        const char* text;
    } cases[] = {
        {"no export", [] { script().exportsCreateInstance = false; }, "NvEncodeAPICreateInstance missing"},
        {"instance refused",
         [] { platform::faults::failOn("NvEncodeAPICreateInstance", 1, NV_ENC_ERR_INVALID_VERSION); },
         "NvEncodeAPICreateInstance failed"},
        {"entry point left empty", [] { script().missingEntry = "nvEncLockBitstream"; },
         "NvEncodeAPICreateInstance failed"},
        {"no version export", [] { script().exportsMaxSupportedVersion = false; },
         "NvEncodeAPIGetMaxSupportedVersion missing"},
        {"version not told",
         [] { platform::faults::failOn("NvEncodeAPIGetMaxSupportedVersion", 1, NV_ENC_ERR_GENERIC); },
         "cannot ask the driver's interface version (NVENC status 20)"},
        {"driver of 12.1", [] { script().maxSupportedVersion = nvencDriverVersion(12, 1); },
         "the NVIDIA driver is too old"},
        {"driver of 11.0", [] { script().maxSupportedVersion = nvencDriverVersion(11, 0); },
         "the NVIDIA driver is too old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::nvenc::install();
        platform::faults::clear();
        c.arrange();
        EXPECT_FALSE(openDefault());
        EXPECT_STREQ(nvenc.errorText, c.text);
        EXPECT_EQ(nvenc.library, nullptr);
        EXPECT_EQ(nvenc.functions.nvEncOpenEncodeSessionEx, nullptr);
        EXPECT_EQ(platform::modules::loadedCount(), 0);
        EXPECT_EQ(record().liveSessions, 0);
    }
}

// A driver that offers an older interface is not handed our structures at
// all; a newer one is, at our version.
TEST_F(NvencTest, DriverVersionIsAskedBeforeAnythingElse) {
    for (std::uint32_t offered : {nvencDriverVersion(11, 1), nvencDriverVersion(12, 2), nvencDriverVersion(13, 0)}) {
        SCOPED_TRACE(offered);
        nvenc.close();
        sim::nvenc::install();
        script().maxSupportedVersion = offered;
        const bool opened = openDefault();
        EXPECT_EQ(opened, offered >= nvencDriverVersion(12, 2)) << nvenc.errorText;
        EXPECT_EQ(nvenc.driverVersion, offered);
        ASSERT_FALSE(record().calls.empty());
        EXPECT_EQ(record().calls.front(), "NvEncodeAPIGetMaxSupportedVersion");
        EXPECT_EQ(record().calls.size() > 1, opened);
    }
}

// The driver module comes from the system's folder only: a copy planted
// beside the program is never loaded, neither alone nor before the
// driver's.
TEST_F(NvencTest, DriverBesideTheProgramIsNotLoaded) {
    sim::nvenc::install(platform::modules::Folder::Program);
    EXPECT_FALSE(openDefault());
    EXPECT_STREQ(nvenc.errorText, "no NVIDIA encoder driver (nvEncodeAPI64.dll)");
    EXPECT_TRUE(record().calls.empty());
}

// Each step after the session exists fails with the driver's status; its
// text carries the driver's own words when the driver has any.
TEST_F(NvencTest, EachOpenStepFailureNamesTheStepStatusAndDriverText) {
    struct Case {
        const char* entry;
        int nth;
        NVENCSTATUS status;
        const char* driverText;
        bool hasLastErrorString;
        const char* expected;
        int registeredBefore;
    } cases[] = {
        // No session yet: the driver cannot be asked for its text.
        {"nvEncOpenEncodeSessionEx", 1, NV_ENC_ERR_NO_ENCODE_DEVICE, "no device", true,
         "cannot open an encode session (NVENC status 1)", 0},
        {"nvEncGetEncodePresetConfigEx", 1, NV_ENC_ERR_UNSUPPORTED_PARAM, "preset gone", true,
         "no low-latency preset (NVENC status 12: preset gone)", 0},
        {"nvEncGetEncodePresetConfigEx", 1, NV_ENC_ERR_UNSUPPORTED_PARAM, "", true,
         "no low-latency preset (NVENC status 12)", 0},
        {"nvEncGetEncodePresetConfigEx", 1, NV_ENC_ERR_UNSUPPORTED_PARAM, "preset gone", false,
         "no low-latency preset (NVENC status 12)", 0},
        {"nvEncInitializeEncoder", 1, NV_ENC_ERR_OUT_OF_MEMORY, "session limit reached", true,
         "encoder initialisation failed (NVENC status 10: session limit reached)", 0},
        {"nvEncRegisterResource", 1, NV_ENC_ERR_RESOURCE_REGISTER_FAILED, "", true,
         "cannot register the picture texture (NVENC status 23)", 0},
        {"nvEncRegisterResource", 3, NV_ENC_ERR_RESOURCE_REGISTER_FAILED, "texture in use", true,
         "cannot register the picture texture (NVENC status 23: texture in use)", 2},
        {"nvEncCreateBitstreamBuffer", 1, NV_ENC_ERR_OUT_OF_MEMORY, "out of video memory", true,
         "cannot create the output buffer (NVENC status 10: out of video memory)", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        sim::nvenc::install();
        platform::faults::clear();
        script().lastError = c.driverText;
        script().hasLastErrorString = c.hasLastErrorString;
        platform::faults::failOn(c.entry, c.nth, c.status);
        EXPECT_FALSE(openDefault());
        EXPECT_STREQ(nvenc.errorText, c.expected);
        // What open got as far as making stays until close undoes it.
        EXPECT_NE(nvenc.library, nullptr);
        int registered = 0;
        for (void* r : nvenc.registered) registered += r != nullptr;
        EXPECT_EQ(registered, c.registeredBefore);
        EXPECT_EQ(record().liveRegistrations, c.registeredBefore);
        nvenc.close();
        EXPECT_EQ(nvenc.library, nullptr);
        EXPECT_EQ(nvenc.encoderHandle, nullptr);
        expectDriverEmpty();
    }
}

TEST_F(NvencTest, ADriverWithoutTheUltraLowLatencyPresetIsRefused) {
    script().hasUltraLowLatencyP1 = false;
    EXPECT_FALSE(openDefault());
    EXPECT_STREQ(nvenc.errorText, "no low-latency preset (NVENC status 12: preset not supported for this tuning)");
}

TEST_F(NvencTest, ErrorTextIsCutToItsBuffer) {
    script().lastError = std::string(400, 'x');
    platform::faults::failOn("nvEncInitializeEncoder", 1, NV_ENC_ERR_GENERIC);
    EXPECT_FALSE(openDefault());
    EXPECT_EQ(std::strlen(nvenc.errorText), sizeof(nvenc.errorText) - 1);
    EXPECT_EQ(std::string(nvenc.errorText).rfind("encoder initialisation failed (NVENC status 20: xxx", 0), 0u);
}

TEST_F(NvencTest, OpenWritesTheVersionsAndTheLowLatencyConfiguration) {
    ASSERT_TRUE(openDefault()) << nvenc.errorText;
    const sim::nvenc::DriverRecord& r = record();
    EXPECT_EQ(r.functionListVersion, 0x7202000Cu);
    EXPECT_EQ(r.session.version, 0x7201000Cu);
    EXPECT_EQ(r.session.apiVersion, 0x0200000Cu);
    EXPECT_EQ(r.session.deviceType, NV_ENC_DEVICE_TYPE_DIRECTX);
    EXPECT_EQ(r.session.device, static_cast<void*>(device.get()));
    EXPECT_EQ(r.presetRequest.version, 0xF205000Cu);
    EXPECT_EQ(r.presetRequest.presetCfg.version, 0xF209000Cu);
    EXPECT_EQ(r.presetCodec, NV_ENC_CODEC_H264_GUID);
    EXPECT_EQ(r.presetPreset, NV_ENC_PRESET_P1_GUID);
    EXPECT_EQ(r.presetTuning, NV_ENC_TUNING_INFO_ULTRA_LOW_LATENCY);

    const NV_ENC_INITIALIZE_PARAMS& init = r.init;
    EXPECT_EQ(init.version, 0xF207000Cu);
    EXPECT_EQ(init.encodeGUID, NV_ENC_CODEC_H264_GUID);
    EXPECT_EQ(init.presetGUID, NV_ENC_PRESET_P1_GUID);
    EXPECT_EQ(init.encodeWidth, 64u);
    EXPECT_EQ(init.darWidth, 64u);
    EXPECT_EQ(init.maxEncodeWidth, 64u);
    EXPECT_EQ(init.encodeHeight, 48u);
    EXPECT_EQ(init.darHeight, 48u);
    EXPECT_EQ(init.maxEncodeHeight, 48u);
    EXPECT_EQ(init.frameRateNum, 60u);
    EXPECT_EQ(init.frameRateDen, 1u);
    EXPECT_EQ(init.enableEncodeAsync, 0u);
    EXPECT_EQ(init.enablePTD, 1u);
    EXPECT_EQ(init.tuningInfo, NV_ENC_TUNING_INFO_ULTRA_LOW_LATENCY);

    const NV_ENC_CONFIG& c = r.config;
    EXPECT_EQ(c.version, 0xF209000Cu);
    EXPECT_EQ(c.profileGUID, NV_ENC_H264_PROFILE_HIGH_GUID);
    EXPECT_EQ(c.gopLength, 240u);
    EXPECT_EQ(c.frameIntervalP, 1);
    EXPECT_EQ(c.rcParams.rateControlMode, NV_ENC_PARAMS_RC_VBR);
    EXPECT_EQ(c.rcParams.maxBitRate, 40'000'000u);
    EXPECT_EQ(c.rcParams.averageBitRate, 20'000'000u);
    EXPECT_EQ(c.rcParams.vbvBufferSize, 2'666'664u);
    EXPECT_EQ(c.rcParams.vbvInitialDelay, 2'666'664u);
    EXPECT_EQ(c.rcParams.enableLookahead, 0u);
    EXPECT_EQ(c.rcParams.zeroReorderDelay, 1u);
    EXPECT_EQ(c.rcParams.targetQuality, 22);
    // What the program does not set keeps the preset's value.
    EXPECT_EQ(c.rcParams.multiPass, sim::nvenc::ultraLowLatencyP1().rcParams.multiPass);
    EXPECT_EQ(c.rcParams.multiPass, NV_ENC_TWO_PASS_QUARTER_RESOLUTION);
    EXPECT_EQ(c.rcParams.version, NV_ENC_RC_PARAMS_VER);
    // The preset's flags in the same words as the ones the program sets.
    EXPECT_EQ(c.rcParams.enableAQ, 1u);
    EXPECT_EQ(c.rcParams.aqStrength, 8u);

    const NV_ENC_CONFIG_H264& h = c.encodeCodecConfig.h264Config;
    EXPECT_EQ(h.outputAUD, 0u);
    EXPECT_EQ(h.disableSPSPPS, 0u);
    EXPECT_EQ(h.repeatSPSPPS, 1u);
    EXPECT_EQ(h.disableSVCPrefixNalu, 1u);
    EXPECT_EQ(h.enableFillerDataInsertion, 1u);
    EXPECT_EQ(h.level, NV_ENC_LEVEL_AUTOSELECT);
    EXPECT_EQ(h.idrPeriod, 240u);
    EXPECT_EQ(h.chromaFormatIDC, 1u);
    const NV_ENC_CONFIG_H264_VUI_PARAMETERS& vui = h.h264VUIParameters;
    EXPECT_EQ(vui.videoSignalTypePresentFlag, 1u);
    EXPECT_EQ(vui.videoFormat, NV_ENC_VUI_VIDEO_FORMAT_UNSPECIFIED);
    EXPECT_EQ(vui.videoFullRangeFlag, 0u);
    EXPECT_EQ(vui.colourDescriptionPresentFlag, 1u);
    EXPECT_EQ(vui.colourPrimaries, NV_ENC_VUI_COLOR_PRIMARIES_BT709);
    EXPECT_EQ(vui.transferCharacteristics, NV_ENC_VUI_TRANSFER_CHARACTERISTIC_BT709);
    EXPECT_EQ(vui.colourMatrix, NV_ENC_VUI_MATRIX_COEFFS_BT709);

    ASSERT_EQ(r.registrations.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const NV_ENC_REGISTER_RESOURCE& reg = r.registrations[i];
        EXPECT_EQ(reg.version, 0x7205000Cu);
        EXPECT_EQ(reg.resourceType, NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX);
        EXPECT_EQ(reg.resourceToRegister, static_cast<void*>(textures[i]));
        EXPECT_EQ(reg.width, 64u);
        EXPECT_EQ(reg.height, 48u);
        EXPECT_EQ(reg.pitch, 0u);
        EXPECT_EQ(reg.bufferFormat, NV_ENC_BUFFER_FORMAT_NV12);
        EXPECT_EQ(reg.bufferUsage, NV_ENC_INPUT_IMAGE);
        EXPECT_NE(nvenc.registered[i], nullptr);
    }
    EXPECT_NE(nvenc.bitstream, nullptr);
    EXPECT_EQ(r.liveBitstreams, 1);
}

TEST_F(NvencTest, RateFiguresUseUnsigned32BitArithmetic) {
    struct Case {
        int maxKbps, fps, quality;
        std::uint32_t average, max, vbv;
        std::uint8_t target;
    } cases[] = {
        {40000, 60, 22, 20'000'000u, 40'000'000u, 2'666'664u, 22},
        {40000, 1, 51, 20'000'000u, 40'000'000u, 160'000'000u, 51},
        {7, 240, 256 + 30, 3500u, 7000u, 116u, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxKbps);
        sim::nvenc::install();
        ASSERT_TRUE(nvenc.open(device.get(), textures, 4, kWidth, kHeight, c.fps, 240, c.quality, c.maxKbps))
            << nvenc.errorText;
        const NV_ENC_RC_PARAMS& rc = record().config.rcParams;
        EXPECT_EQ(rc.averageBitRate, c.average);
        EXPECT_EQ(rc.maxBitRate, c.max);
        EXPECT_EQ(rc.vbvBufferSize, c.vbv);
        EXPECT_EQ(rc.vbvInitialDelay, c.vbv);
        EXPECT_EQ(rc.targetQuality, c.target);
        nvenc.close();
    }
}

TEST_F(NvencTest, AtMostFourTexturesAreRegistered) {
    ASSERT_TRUE(openDefault(6));
    ASSERT_EQ(record().registrations.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(record().registrations[i].resourceToRegister, textures[i]);

    nvenc.close();
    sim::nvenc::install();
    std::snprintf(nvenc.errorText, sizeof(nvenc.errorText), "earlier");
    ASSERT_TRUE(openDefault(0));
    EXPECT_TRUE(record().registrations.empty());
    std::vector<unsigned char> out = {1, 2, 3};
    for (int index = 0; index < 4; ++index) EXPECT_FALSE(nvenc.encode(index, out, false));
    EXPECT_STREQ(nvenc.errorText, "earlier");
    EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(record().pictures.empty());
}

TEST_F(NvencTest, CloseUndoesRegistrationsThenBufferThenSessionThenLibrary) {
    ASSERT_TRUE(openDefault());
    std::size_t before = record().calls.size();
    nvenc.close();
    std::vector<std::string> after(record().calls.begin() + static_cast<long>(before), record().calls.end());
    EXPECT_EQ(after, (std::vector<std::string>{"nvEncUnregisterResource", "nvEncUnregisterResource",
                                               "nvEncUnregisterResource", "nvEncUnregisterResource",
                                               "nvEncDestroyBitstreamBuffer", "nvEncDestroyEncoder"}));
    for (void* r : nvenc.registered) EXPECT_EQ(r, nullptr);
    EXPECT_EQ(nvenc.bitstream, nullptr);
    EXPECT_EQ(nvenc.encoderHandle, nullptr);
    EXPECT_EQ(nvenc.library, nullptr);
    expectDriverEmpty();
    nvenc.close();  // a second close finds nothing to do
    EXPECT_EQ(record().calls.size(), before + 6);
}

TEST_F(NvencTest, DestructorClosesAnOpenEncoder) {
    {
        NvEnc local;
        ASSERT_TRUE(local.open(device.get(), textures, 4, kWidth, kHeight, 60, 240, 22, 40000));
        EXPECT_EQ(record().liveSessions, 1);
    }
    expectDriverEmpty();
}

}  // namespace

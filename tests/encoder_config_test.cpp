/*
 * Runs the fixture's `configure` against simulated encoders whose scripts accept or refuse single
 * steps, and checks that the encoder is set up, degraded or rejected accordingly. Results are read
 * in three places: the logged `lines`, the fields of the shared `sender`, and the encoder's own
 * record of types, settings and messages in the order received. Because `sender` outlives a single
 * configuration, tests that configure repeatedly reset what an earlier round may have left there.
 * The loops compare `lines` without clearing it, so they count on it holding the latest round
 * only. Faults that a script cannot express are injected by call name and call number.
 */
#include <string>
#include <utility>
#include <vector>

#include "encoder_fixture.h"
#include "encode/mf_constants.h"

namespace {

using sim::mf::addEncoder;
using sim::mf::EncoderScript;
using Lines = std::vector<std::string>;

// One recorded setting, reduced to a form that compares easily. The variant type is kept because
// the right number sent under the wrong type must fail too.
struct Setting {
    GUID property;
    VARTYPE vt;
    UINT32 value;  // ulVal, or boolVal as unsigned for VT_BOOL
};

std::vector<Setting> settingsOf(const sim::mf::EncoderRecord& record) {
    std::vector<Setting> out;
    // Order and repeats are kept, since the B-picture count is sent twice. VARIANT_TRUE is -1 in a
    // signed 16-bit field; going through UINT16 gives 0xFFFF, where a direct cast to UINT32 would
    // give 0xFFFFFFFF.
    for (const auto& [property, v] : record.settings)
        out.push_back(
            {property, v.vt, v.vt == VT_BOOL ? static_cast<UINT32>(static_cast<UINT16>(v.boolVal)) : v.ulVal});
    return out;
}

// Demands the same settings in the same order, with none extra.
void expectSettings(const sim::mf::EncoderRecord& record, const std::vector<Setting>& expected) {
    std::vector<Setting> got = settingsOf(record);
    // The loop indexes both lists by the same `i`, so unequal lengths must stop here. The
    // assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].property, expected[i].property);
        EXPECT_EQ(got[i].vt, expected[i].vt);
        EXPECT_EQ(got[i].value, expected[i].value);
    }
}

constexpr UINT32 kTrue = 0xFFFF;  // VARIANT_TRUE as an unsigned 16-bit value

// The reference case with default options. Other tests change one thing against it, so a new
// setting, message or media type attribute should be added here first.
TEST_F(EncoderTest, AnEncoderThatAcceptsEverythingIsConfiguredAndStarted) {
    auto enc = addEncoder({.friendlyName = L"Simulated Encoder \u00e9"});
    ASSERT_TRUE(configure(enc));
    EXPECT_EQ(lines, (Lines{"  rate control: quality 85"}));
    // The wide character U+00E9 arrives as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(sender.encoderName, "Simulated Encoder \xc3\xa9");

    const sim::mf::EncoderRecord& r = enc->record();
    IMFMediaType* out = r.outputType.get();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(guidOf(out, MF_MT_MAJOR_TYPE), MFMediaType_Video);
    EXPECT_EQ(guidOf(out, MF_MT_SUBTYPE), MFVideoFormat_H264);
    // In bits per second; the log gives the same rate as 25000 kbit/s when VBR is in use.
    EXPECT_EQ(uint32Of(out, MF_MT_AVG_BITRATE), 25'000'000u);
    EXPECT_EQ(uint32Of(out, MF_MT_INTERLACE_MODE), 2u);
    // Media Foundation packs pairs into 64 bits, the first value in the upper half: width over
    // height here, numerator over denominator for the frame rate and the pixel aspect ratio.
    EXPECT_EQ(uint64Of(out, MF_MT_FRAME_SIZE), (1280ull << 32) | 720);
    EXPECT_EQ(uint64Of(out, MF_MT_FRAME_RATE), (60ull << 32) | 1);
    EXPECT_EQ(uint64Of(out, MF_MT_PIXEL_ASPECT_RATIO), (1ull << 32) | 1);
    // 100 is H.264 High profile. The four colour values below say BT.709 primaries, transfer
    // function and matrix with a nominal range of 16 to 235.
    EXPECT_EQ(uint32Of(out, MF_MT_MPEG2_PROFILE), 100u);
    EXPECT_EQ(uint32Of(out, MF_MT_VIDEO_PRIMARIES), 2u);
    EXPECT_EQ(uint32Of(out, MF_MT_TRANSFER_FUNCTION), 5u);
    EXPECT_EQ(uint32Of(out, MF_MT_YUV_MATRIX), 1u);
    EXPECT_EQ(uint32Of(out, MF_MT_VIDEO_NOMINAL_RANGE), 2u);

    IMFMediaType* in = r.inputType.get();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(guidOf(in, MF_MT_MAJOR_TYPE), MFMediaType_Video);
    EXPECT_EQ(guidOf(in, MF_MT_SUBTYPE), MFVideoFormat_NV12);
    EXPECT_EQ(uint32Of(in, MF_MT_INTERLACE_MODE), 2u);
    EXPECT_EQ(uint64Of(in, MF_MT_FRAME_SIZE), (1280ull << 32) | 720);
    EXPECT_EQ(uint64Of(in, MF_MT_FRAME_RATE), (60ull << 32) | 1);
    EXPECT_EQ(uint64Of(in, MF_MT_PIXEL_ASPECT_RATIO), (1ull << 32) | 1);
    // The input must carry the same colour description as the output; if they differed, the
    // encoder could convert, or the stream could be labelled wrongly.
    EXPECT_EQ(uint32Of(in, MF_MT_VIDEO_PRIMARIES), 2u);
    EXPECT_EQ(uint32Of(in, MF_MT_TRANSFER_FUNCTION), 5u);
    EXPECT_EQ(uint32Of(in, MF_MT_YUV_MATRIX), 1u);
    EXPECT_EQ(uint32Of(in, MF_MT_VIDEO_NOMINAL_RANGE), 2u);
    // Bit rate and profile describe a compressed stream and have no place on the raw NV12 input
    // type.
    EXPECT_FALSE(has(in, MF_MT_AVG_BITRATE));
    EXPECT_FALSE(has(in, MF_MT_MPEG2_PROFILE));

    // The order matters as much as the values: the rate-control mode precedes the value that
    // belongs to it, and the B-picture count is sent once before the output type and again at the
    // end.
    expectSettings(r, {{CODECAPI_AVEncMPVDefaultBPictureCount, VT_UI4, 0},  // before the output type
                       {CODECAPI_AVLowLatencyMode, VT_BOOL, kTrue},
                       {CODECAPI_AVEncCommonRealTime, VT_BOOL, kTrue},
                       {CODECAPI_AVEncCommonRateControlMode, VT_UI4, 3},
                       {CODECAPI_AVEncCommonQuality, VT_UI4, 85},
                       {CODECAPI_AVEncMPVGOPSize, VT_UI4, 240},
                       {CODECAPI_AVEncMPVDefaultBPictureCount, VT_UI4, 0}});
    EXPECT_EQ(r.messages, (std::vector<MFT_MESSAGE_TYPE>{MFT_MESSAGE_COMMAND_FLUSH, MFT_MESSAGE_NOTIFY_BEGIN_STREAMING,
                                                         MFT_MESSAGE_NOTIFY_START_OF_STREAM}));
    // The low-latency attribute is set on a synchronous encoder as well, while the unlock
    // attribute is left for asynchronous ones.
    EXPECT_EQ(enc->attribute(kMfLowLatency), 1u);
    EXPECT_EQ(enc->attribute(kAsyncUnlock), 0u);

    EXPECT_EQ(sender.encoder.get(), enc->transform());
    EXPECT_FALSE(sender.encoderAsync);
    EXPECT_FALSE(sender.encoderEvents);
    EXPECT_FALSE(sender.encoderProvidesSamples);
    // 4 MiB, the least size that is ever kept.
    EXPECT_EQ(sender.outputBufferSize, 4194304u);
    EXPECT_EQ(sender.sequenceHeader, enc->script().sequenceHeader);
}

// Mode 1 is peak-constrained VBR, mode 3 is quality. The exact list proves that mode 3 was not
// even tried and that no quality value was sent; mean and maximum rate take its place.
TEST_F(EncoderTest, ConstrainedVbrOnRequestNeverSetsQualityMode) {
    auto enc = addEncoder();
    sender.options.vbr = true;
    ASSERT_TRUE(configure(enc));
    EXPECT_EQ(lines, (Lines{"  rate control: constrained VBR 25000/40000 kbit/s"}));
    expectSettings(enc->record(), {{CODECAPI_AVEncMPVDefaultBPictureCount, VT_UI4, 0},  // before the output type
                                   {CODECAPI_AVLowLatencyMode, VT_BOOL, kTrue},
                                   {CODECAPI_AVEncCommonRealTime, VT_BOOL, kTrue},
                                   {CODECAPI_AVEncCommonRateControlMode, VT_UI4, 1},
                                   {CODECAPI_AVEncCommonMeanBitRate, VT_UI4, 25'000'000},
                                   {CODECAPI_AVEncCommonMaxBitRate, VT_UI4, 40'000'000},
                                   {CODECAPI_AVEncMPVGOPSize, VT_UI4, 240},
                                   {CODECAPI_AVEncMPVDefaultBPictureCount, VT_UI4, 0}});
}

// The fourth SetValue call is the one that asks for mode 3; when it fails, mode 1 follows. The
// fault goes by call number, so a setting added ahead of the mode would move it onto another call
// and this test would need a new number.
TEST_F(EncoderTest, RefusedQualityModeFallsBackToConstrainedVbrWithoutALine) {
    // The encoder knows rate-control modes, but not the quality one.
    auto enc = addEncoder();
    // The B-picture count before the output type, the two hints, then the mode.
    platform::faults::failOn("ICodecAPI::SetValue", 4, E_INVALIDARG);
    ASSERT_TRUE(configure(enc));
    EXPECT_EQ(lines, (Lines{"  rate control: constrained VBR 25000/40000 kbit/s"}));
    const VARIANT* mode = enc->setting(CODECAPI_AVEncCommonRateControlMode);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->ulVal, 1u);
    EXPECT_EQ(enc->setting(CODECAPI_AVEncCommonQuality), nullptr);
}

// A refused setting never rejects the encoder. The place of each line shows when the setting was
// sent: quality and bit rates before the rate-control line, speed, GOP size and B-pictures after
// it. That line names the mode chosen, even if its value was refused. Refusing the B-picture count
// hits both times it is sent, yet logs one line, so the early attempt is silent.
TEST_F(EncoderTest, EachLabelledSettingThatIsRefusedIsLoggedAndTheRestGoesOn) {
    struct Case {
        GUID property;
        bool vbr;
        int speed;
        Lines expected;
    } cases[] = {
        {CODECAPI_AVEncCommonQuality,
         false,
         -1,
         {"  encoder setting quality not accepted (0x80070057)", "  rate control: quality 85"}},
        {CODECAPI_AVEncCommonMeanBitRate,
         true,
         -1,
         {"  encoder setting mean bit rate not accepted (0x80070057)",
          "  rate control: constrained VBR 25000/40000 kbit/s"}},
        {CODECAPI_AVEncCommonMaxBitRate,
         true,
         -1,
         {"  encoder setting max bit rate not accepted (0x80070057)",
          "  rate control: constrained VBR 25000/40000 kbit/s"}},
        {CODECAPI_AVEncCommonQualityVsSpeed,
         false,
         0,
         {"  rate control: quality 85", "  encoder setting quality-vs-speed not accepted (0x80070057)"}},
        {CODECAPI_AVEncMPVGOPSize,
         false,
         -1,
         {"  rate control: quality 85", "  encoder setting GOP size not accepted (0x80070057)"}},
        {CODECAPI_AVEncMPVDefaultBPictureCount,
         false,
         -1,
         {"  rate control: quality 85", "  encoder setting B-frames not accepted (0x80070057)"}},
        // The two latency hints are asked for without looking at the answer.
        {CODECAPI_AVLowLatencyMode, false, -1, {"  rate control: quality 85"}},
        {CODECAPI_AVEncCommonRealTime, false, -1, {"  rate control: quality 85"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front());
        // Each row needs a fresh encoder and an empty `sender.encoder`, or it would find what the
        // previous row configured.
        sim::mf::clearEncoders();
        sender.encoder.reset();
        sender.options.vbr = c.vbr;
        sender.options.speed = c.speed;
        auto enc = addEncoder({.refusedSettings = {{c.property, E_INVALIDARG}}});
        EXPECT_TRUE(configure(enc));
        // The check after this one also holds in the row that refuses the B-picture count, so the
        // record keeps settings that the script refused.
        EXPECT_EQ(lines, c.expected);
        // Every later setting was still sent.
        EXPECT_NE(enc->setting(CODECAPI_AVEncMPVDefaultBPictureCount), nullptr);
    }
}

// -1 stands for "not asked". 0 is a real request and must be sent, so a test for non-zero in place
// of non-negative would fail here.
TEST_F(EncoderTest, QualityVersusSpeedIsSentOnlyWhenAsked) {
    for (int speed : {-1, 0, 33}) {
        SCOPED_TRACE(speed);
        sim::mf::clearEncoders();
        sender.encoder.reset();
        sender.options.speed = speed;
        auto enc = addEncoder();
        ASSERT_TRUE(configure(enc));
        const VARIANT* value = enc->setting(CODECAPI_AVEncCommonQualityVsSpeed);
        if (speed < 0) {
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->vt, VT_UI4);
            EXPECT_EQ(value->ulVal, static_cast<ULONG>(speed));
        }
    }
}

// Without ICodecAPI there is nothing to set, and the rate-control line is left out too, but the
// encoder is still used.
TEST_F(EncoderTest, AnEncoderWithoutCodecApiGetsNoSettingsAndNoLines) {
    auto enc = addEncoder({.hasCodecApi = false});
    ASSERT_TRUE(configure(enc));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(enc->record().settings.empty());
    EXPECT_TRUE(sender.encoder);
}

// The output type is set before the labelled settings and the input type after them, so only the
// refused input type has a rate-control line ahead of its own. An encoder without a name is logged
// under a placeholder.
TEST_F(EncoderTest, RefusedTypesRejectTheCandidateAndLeaveNothingBehind) {
    struct Case {
        EncoderScript script;
        Lines expected;
    } cases[] = {
        {{.friendlyName = L"Picky", .outputType = MF_E_INVALIDMEDIATYPE},
         {"  Picky: output type rejected (0xc00d36b4)"}},
        {{.friendlyName = L"Picky", .inputType = MF_E_UNSUPPORTED_D3D_TYPE},
         {"  rate control: quality 85", "  Picky: input type rejected (0xc00d6d76)"}},
        {{.named = false, .outputType = E_FAIL}, {"  (unnamed encoder): output type rejected (0x80004005)"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.expected.back());
        sim::mf::clearEncoders();
        auto enc = addEncoder(c.script);
        // Emptied before each row so that a value found afterwards can only come from the rejected
        // candidate.
        sender.sequenceHeader.clear();
        sender.outputBufferSize = 0;
        EXPECT_FALSE(configure(enc));
        EXPECT_EQ(lines, c.expected);
        EXPECT_FALSE(sender.encoder);
        EXPECT_TRUE(sender.sequenceHeader.empty());
        EXPECT_EQ(sender.outputBufferSize, 0u);
        // Rejection comes before the flush and the two start messages, so a refused encoder is
        // never told to stream.
        EXPECT_TRUE(enc->record().messages.empty());
        // The activation object was the last holder of the transform.
        EXPECT_TRUE(enc->record().released);
    }
}

TEST_F(EncoderTest, ActivationFailureRejectsSilently) {
    // A marker value: it must survive, which shows that the name is taken over only after
    // activation succeeds.
    sender.encoderName = "before";
    auto enc = addEncoder({.activate = E_ACCESSDENIED});
    EXPECT_FALSE(configure(enc));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(sender.encoderName, "before");
    EXPECT_FALSE(sender.encoder);
}

// Refusing the device manager does not reject the encoder; it only turns `zeroCopy` off, and
// configuration continues on the readback path.
TEST_F(EncoderTest, DeviceManagerIsOfferedOnTheZeroCopyPathOnly) {
    giveDeviceManager();

    struct Case {
        bool zeroCopy;
        HRESULT answer;
        Lines expected;
        bool zeroCopyAfter;
    } cases[] = {
        {true, S_OK, {"  rate control: quality 85"}, true},
        {true,
         E_NOTIMPL,
         {"  GPU-less: does not take GPU textures; using the readback path", "  rate control: quality 85"},
         false},
        {false, S_OK, {"  rate control: quality 85"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front());
        sim::mf::clearEncoders();
        sender.encoder.reset();
        // Set anew for each row because `configure` may clear it, as the E_NOTIMPL row shows.
        sender.zeroCopy = c.zeroCopy;
        auto enc = addEncoder({.friendlyName = L"GPU-less", .deviceManager = c.answer});
        EXPECT_TRUE(configure(enc));
        EXPECT_EQ(lines, c.expected);
        EXPECT_EQ(sender.zeroCopy, c.zeroCopyAfter);
        const auto& messages = enc->record().messages;
        // Looking at the first message alone also checks the order: the manager has to come before
        // the flush and the start messages. A refused offer is recorded as well.
        bool offered = !messages.empty() && messages.front() == MFT_MESSAGE_SET_D3D_MANAGER;
        EXPECT_EQ(offered, c.zeroCopy);
        if (offered) {
            EXPECT_EQ(enc->record().deviceManager, static_cast<IUnknown*>(sender.deviceManager.get()));
        }
    }
}

// The size kept is the larger of 4 MiB and what the encoder reports: 1 MiB becomes 4 MiB, 8 MiB
// stays, and 0xFFFFFFFF passes through without wrapping. Either of the two sample-providing flags
// sets `encoderProvidesSamples`; the whole-samples flag alone does not.
TEST_F(EncoderTest, OutputBufferSizeIsAtLeastFourMebibytes) {
    struct Case {
        DWORD flags;
        DWORD size;
        HRESULT status;
        UINT32 expectedSize;
        bool provides;
    } cases[] = {
        {0, 1u << 20, S_OK, 4u << 20, false},
        {0, 0, S_OK, 4u << 20, false},
        {0, 4u << 20, S_OK, 4u << 20, false},
        {0, 8u << 20, S_OK, 8u << 20, false},
        {0, 0xFFFFFFFFu, S_OK, 0xFFFFFFFFu, false},
        {MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, 0, S_OK, 4u << 20, true},
        {MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES | MFT_OUTPUT_STREAM_WHOLE_SAMPLES, 0, S_OK, 4u << 20, true},
        {MFT_OUTPUT_STREAM_WHOLE_SAMPLES, 0, S_OK, 4u << 20, false},
        // A failed query counts as a zeroed answer.
        {MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, 8u << 20, E_FAIL, 4u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        sim::mf::clearEncoders();
        sender.encoder.reset();
        auto enc = addEncoder({.streamInfo = c.status, .outputFlags = c.flags, .outputSize = c.size});
        ASSERT_TRUE(configure(enc));
        EXPECT_EQ(sender.outputBufferSize, c.expectedSize);
        EXPECT_EQ(sender.encoderProvidesSamples, c.provides);
    }
}

// No header, an unreadable output type and a failing blob read all end alike: the header stays
// empty and the encoder is still accepted.
TEST_F(EncoderTest, SequenceHeaderIsKeptOnlyWhenTheEncoderAnnouncesOne) {
    auto none = addEncoder({.sequenceHeader = {}});
    ASSERT_TRUE(configure(none));
    EXPECT_TRUE(sender.sequenceHeader.empty());

    sender.encoder.reset();
    auto unreadable = addEncoder();
    platform::faults::failOn("IMFTransform::GetOutputCurrentType", 1, E_FAIL);
    ASSERT_TRUE(configure(unreadable));
    EXPECT_TRUE(sender.sequenceHeader.empty());

    sender.encoder.reset();
    // Drops the fault on GetOutputCurrentType, so that the last case is about the blob read and
    // not about the type again.
    platform::faults::clear();
    auto blobFails = addEncoder();
    platform::faults::failOn("IMFAttributes::GetBlob", 1, E_FAIL);
    ASSERT_TRUE(configure(blobFails));
    EXPECT_TRUE(sender.sequenceHeader.empty());
}

// Media Foundation keeps an asynchronous transform locked until the caller sets the unlock
// attribute, so that has to happen before the types are set.
TEST_F(EncoderTest, AnAsynchronousEncoderIsUnlockedAndItsEventsKept) {
    auto enc = addEncoder({.async = true});
    ASSERT_TRUE(configure(enc));
    EXPECT_EQ(enc->attribute(kAsyncUnlock), 1u);
    EXPECT_EQ(enc->attribute(kMfLowLatency), 1u);
    EXPECT_TRUE(sender.encoderAsync);
    ASSERT_TRUE(sender.encoderEvents);
    // It has asked for its first input.
    CP<IMFMediaEvent> event;
    ASSERT_EQ(sender.encoderEvents->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), S_OK);
    MediaEventType type = 0;
    event->GetType(&type);
    EXPECT_EQ(type, METransformNeedInput);
}

// Without attributes the encoder cannot be recognised as asynchronous. The status logged is
// MF_E_TRANSFORM_ASYNC_LOCKED, and it rejects the candidate like any other refused output type.
TEST_F(EncoderTest, WithoutAnAttributeStoreAnEncoderCountsAsSynchronous) {
    // An asynchronous encoder that cannot be unlocked refuses its types.
    auto enc = addEncoder({.friendlyName = L"Locked", .async = true, .hasAttributes = false});
    EXPECT_FALSE(configure(enc));
    EXPECT_EQ(lines, (Lines{"  Locked: output type rejected (0xc00d6d77)"}));
    EXPECT_FALSE(sender.encoderAsync);

    // A synchronous encoder needs no unlocking, so a missing attribute store does it no harm.
    auto plain = addEncoder({.hasAttributes = false});
    ASSERT_TRUE(configure(plain));
    EXPECT_FALSE(sender.encoderAsync);
    EXPECT_FALSE(sender.encoderEvents);
}

// The limit counts UTF-8 bytes, but the cut falls between characters. 255 letters fit exactly and
// a 256th is dropped; 127 two-byte characters take 254 bytes, and one more would need 256.
TEST_F(EncoderTest, FriendlyNamesBecomeAtMost255BytesOfWholeCharacters) {
    struct Case {
        std::wstring name;
        std::string expected;
    } cases[] = {
        {std::wstring(255, L'a'), std::string(255, 'a')},
        {std::wstring(256, L'a'), std::string(255, 'a')},
        // Two bytes a character: 127 whole ones fit.
        {std::wstring(200, L'\u00e9'),
         [] {
             std::string s;
             for (int i = 0; i < 127; ++i) s += "\xc3\xa9";
             return s;
         }()},
        // Four bytes a character: 63 whole ones fit.
        {std::wstring(100, L'\U0001F600'),
         [] {
             std::string s;
             // 63 * 4 is 252 bytes; a 64th character would end at 256, so three bytes stay unused
             // rather than hold part of it.
             for (int i = 0; i < 63; ++i) s += "\xf0\x9f\x98\x80";
             return s;
         }()},
        {L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        sim::mf::clearEncoders();
        sender.encoder.reset();
        auto enc = addEncoder({.friendlyName = c.name});
        ASSERT_TRUE(configure(enc));
        EXPECT_EQ(sender.encoderName, c.expected);
    }
}

// A size of 0 x 0 packs to 0. It is neither replaced nor refused by `configure`; whether to take
// it is left to the encoder, and this one accepts.
TEST_F(EncoderTest, UnsetPictureSizeIsOfferedAsIs) {
    sender.pictureWidth = 0;
    sender.pictureHeight = 0;
    auto enc = addEncoder();
    ASSERT_TRUE(configure(enc));
    EXPECT_EQ(uint64Of(enc->record().outputType.get(), MF_MT_FRAME_SIZE), 0u);
    EXPECT_EQ(uint64Of(enc->record().inputType.get(), MF_MT_FRAME_SIZE), 0u);
}

}  // namespace

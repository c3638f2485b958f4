// Every quality the program can ask for codes: the quantiser each engine
// derives from it stays in the range its library takes (x264 refuses a
// constant quantiser of 0 in the High profile), from the coarsest quality
// to the finest, and the stream decodes.
#include <gtest/gtest.h>

#include "encoder_harness.h"
#include "h264_decoder.h"
#include "platform/linux/encoders/encoder_transforms.h"
#include "platform/linux/encoders/engine_settings.h"
#include "platform/linux/encoders/x264_params.h"

namespace {

using Factory = HRESULT (*)(int, IMFTransform**);

constexpr UINT32 kQualityMax = 100;  // the transforms refuse more

TEST(EncoderQualityRange, TheX264QuantiserStaysInRangeAndFallsAsQualityRises) {
    int previous = platform::mf::kQuantiserMax + 1;
    for (UINT32 quality = 0; quality <= kQualityMax; ++quality) {
        SCOPED_TRACE(quality);
        platform::mf::EncoderSettings s;
        s.width = 320;
        s.height = 192;
        s.fpsNumerator = 60;
        s.lowLatency = true;
        s.quality = quality;
        x264_param_t p;
        ASSERT_EQ(platform::mf::x264ParamsFor(s, p), S_OK);
        EXPECT_GE(p.rc.i_qp_constant, platform::mf::kQuantiserMin);
        EXPECT_LE(p.rc.i_qp_constant, platform::mf::kQuantiserMax);
        EXPECT_LE(p.rc.i_qp_constant, previous);
        previous = p.rc.i_qp_constant;
    }
    EXPECT_EQ(previous, platform::mf::kQuantiserMin);
}

struct Named {
    const char* name;
    Factory factory;
};
const Named kEncoders[] = {{"x264", platform::mf::createX264Transform},
                           {"openh264", platform::mf::createOpenH264Transform},
                           {"x264async", platform::mf::createAsyncX264Transform}};

// Two pictures coded at `quality` as the program configures the encoder;
// false when the encoder would not start or code them.
bool codeTwoPictures(Factory factory, UINT32 quality, std::string& log, H264Decoder& decoder) {
    EncoderOptions o;
    o.quality = quality;
    CP<IMFTransform> t;
    if (FAILED(factory(2, t.put()))) return false;
    EncoderUnderTest e;
    if (FAILED(configureLikeTheProgram(t.get(), o, nullptr, e, &log))) return false;
    std::vector<std::vector<std::uint8_t>> outputs;
    for (int i = 0; i < 2; ++i) {
        if (e.async && !pumpEvents(e, 0, outputs)) return false;
        if (FAILED(submitPicture(e, desktopPicture(o.width, o.height, i), o.width, o.height, false, i, o.fps)))
            return false;
        if (e.async) {
            --e.inputCredits;
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (FAILED(takeOutput(e, bytes))) return false;
        outputs.push_back(bytes);
    }
    if (e.async && !pumpEvents(e, 2 - outputs.size(), outputs)) return false;
    for (const auto& bytes : outputs)
        if (!decoder.decode(withParameterSets(e, bytes))) return false;
    return decoder.finish();
}

class EncoderQualityRange : public ::testing::TestWithParam<int> {};

TEST_P(EncoderQualityRange, EveryQualityTheEncoderTakesCodesAStreamThatDecodes) {
    for (UINT32 quality = 0; quality <= kQualityMax; ++quality) {
        SCOPED_TRACE(quality);
        std::string log;
        H264Decoder decoder;
        ASSERT_TRUE(codeTwoPictures(kEncoders[GetParam()].factory, quality, log, decoder)) << log;
        EXPECT_EQ(log, "  rate control: quality " + std::to_string(quality) + "\n");
        ASSERT_EQ(decoder.pictures().size(), 2u);
        EXPECT_EQ(decoder.pictures()[1].width, 320);
    }
}

TEST_P(EncoderQualityRange, AQualityBeyondTheScaleIsRefusedAndTheDefaultCodes) {
    // --quality 101 or -1 reaches the encoder as a number beyond 100.
    for (UINT32 quality : {kQualityMax + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(quality);
        std::string log;
        H264Decoder decoder;
        ASSERT_TRUE(codeTwoPictures(kEncoders[GetParam()].factory, quality, log, decoder)) << log;
        EXPECT_EQ(log.rfind("  encoder setting quality not accepted (0x80070057)\n", 0), 0u) << log;
        EXPECT_EQ(decoder.pictures().size(), 2u);
    }
}

std::string encoderName(const ::testing::TestParamInfo<int>& info) { return kEncoders[info.param].name; }
INSTANTIATE_TEST_SUITE_P(AllEncoders, EncoderQualityRange, ::testing::Range(0, 3), encoderName);

}  // namespace

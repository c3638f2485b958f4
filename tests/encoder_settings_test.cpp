// The rate-control and speed settings reach the encoder libraries: what
// each does to the stream, seen from the bytes (never from timing).
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <numeric>

#include "encoder_harness.h"
#include "h264_decoder.h"
#include "platform/linux/encoders/encoder_transforms.h"

namespace {

using Factory = HRESULT (*)(int, IMFTransform**);

// Bytes of `pictures` changing pictures encoded with `o`.
std::size_t encodedBytes(Factory factory, const EncoderOptions& o, int pictures,
                         std::vector<std::uint8_t>* sequenceHeader = nullptr) {
    CP<IMFTransform> t;
    factory(2, t.put());
    EncoderUnderTest e;
    if (FAILED(configureLikeTheProgram(t.get(), o, nullptr, e, nullptr))) return 0;
    if (sequenceHeader != nullptr) *sequenceHeader = e.sequenceHeader;
    std::size_t total = 0;
    std::vector<std::vector<std::uint8_t>> outputs;
    for (int i = 0; i < pictures; ++i) {
        if (e.async && !pumpEvents(e, 0, outputs)) return 0;
        if (FAILED(submitPicture(e, desktopPicture(o.width, o.height, i), o.width, o.height, false, i, o.fps)))
            return 0;
        if (e.async) {
            --e.inputCredits;
        } else {
            std::vector<std::uint8_t> bytes;
            if (FAILED(takeOutput(e, bytes))) return 0;
            total += bytes.size();
        }
    }
    if (e.async) {
        if (!pumpEvents(e, static_cast<std::size_t>(pictures) - outputs.size(), outputs)) return 0;
        for (const auto& bytes : outputs) total += bytes.size();
    }
    return total;
}

struct Named {
    const char* name;
    Factory factory;
};
const Named kEncoders[] = {{"x264", platform::mf::createX264Transform},
                           {"openh264", platform::mf::createOpenH264Transform},
                           {"x264async", platform::mf::createAsyncX264Transform}};

class EncoderSettings : public ::testing::TestWithParam<int> {};

TEST_P(EncoderSettings, LowerQualitySpendsFewerBits) {
    EncoderOptions high, low;
    low.quality = 20;
    std::size_t highBytes = encodedBytes(kEncoders[GetParam()].factory, high, 20);
    std::size_t lowBytes = encodedBytes(kEncoders[GetParam()].factory, low, 20);
    ASSERT_GT(highBytes, 0u);
    ASSERT_GT(lowBytes, 0u);
    EXPECT_LT(lowBytes * 3, highBytes * 2);
}

TEST_P(EncoderSettings, ConstrainedVbrKeepsToItsRates) {
    // Two seconds of changing pictures; quality mode spends far more here
    // than the 300/400 kbit/s of this constrained VBR.
    EncoderOptions quality, vbr;
    vbr.vbr = true;
    vbr.bitrate = 300;
    vbr.maxrate = 400;
    const int pictures = 120;
    std::size_t qualityBytes = encodedBytes(kEncoders[GetParam()].factory, quality, pictures);
    std::size_t vbrBytes = encodedBytes(kEncoders[GetParam()].factory, vbr, pictures);
    ASSERT_GT(vbrBytes, 0u);
    const double seconds = static_cast<double>(pictures) / vbr.fps;
    // At most the peak rate over the run plus one full VBV buffer (one
    // second at the peak rate), with a little slack for the first picture.
    const double ceiling = (vbr.maxrate * 1000.0 * (seconds + 1.0)) / 8.0 * 1.1;
    EXPECT_LT(static_cast<double>(vbrBytes), ceiling) << "quality mode took " << qualityBytes;
    EXPECT_LT(vbrBytes, qualityBytes);
}

std::string encoderName(const ::testing::TestParamInfo<int>& info) { return kEncoders[info.param].name; }
INSTANTIATE_TEST_SUITE_P(AllEncoders, EncoderSettings, ::testing::Range(0, 3), encoderName);

// The entropy coder in the PPS shows which x264 preset was used: the
// fastest one codes with CAVLC, the others with CABAC.
bool cabacOf(const std::vector<std::uint8_t>& parameterSets) {
    for (std::size_t i = 0; i + 4 < parameterSets.size(); ++i) {
        if (parameterSets[i] == 0 && parameterSets[i + 1] == 0 && parameterSets[i + 2] == 1 &&
            (parameterSets[i + 3] & 0x1f) == 8) {
            // pic_parameter_set_id ue(v), seq_parameter_set_id ue(v), then
            // entropy_coding_mode_flag; with both ids 0 each ue(v) is one '1' bit.
            std::uint8_t first = parameterSets[i + 4];
            if ((first & 0xc0) != 0xc0) ADD_FAILURE() << "parameter set ids other than 0";
            return (first & 0x20) != 0;
        }
    }
    ADD_FAILURE() << "no PPS";
    return false;
}

TEST(X264Speed, QualityVersusSpeedChoosesThePreset) {
    struct Row {
        int speed;
        bool cabac;
    };
    // Ultrafast codes without CABAC; the default (-1) is ultrafast too.
    const Row rows[] = {{0, false}, {16, false}, {-1, false}, {17, true}, {50, true}, {100, true}};
    for (const Row& row : rows) {
        EncoderOptions o;
        o.speed = row.speed;
        std::vector<std::uint8_t> header;
        ASSERT_GT(encodedBytes(platform::mf::createX264Transform, o, 2, &header), 0u) << row.speed;
        EXPECT_EQ(cabacOf(header), row.cabac) << "speed " << row.speed;
    }
}

TEST(X264Speed, TheDefaultCodesOneSliceAThreadAtMostFour) {
    // The default preset's slices are so quick that more than four threads
    // stop paying; the choice is seen in the slices of a picture.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    const int expected = std::clamp(CPU_COUNT(&allowed), 1, 4);
    EncoderOptions o;
    o.height = 720;  // room for as many slices as there are threads
    o.width = 1280;
    CP<IMFTransform> t;
    ASSERT_EQ(platform::mf::createX264Transform(0, t.put()), S_OK);
    EncoderUnderTest e;
    ASSERT_EQ(configureLikeTheProgram(t.get(), o, nullptr, e, nullptr), S_OK);
    ASSERT_EQ(submitPicture(e, desktopPicture(o.width, o.height, 0), o.width, o.height, false, 0, o.fps), S_OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(takeOutput(e, bytes), S_OK);
    int slices = 0;
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            const int type = bytes[i + 3] & 0x1f;
            if (type == 1 || type == 5) ++slices;
        }
    }
    EXPECT_EQ(slices, expected);
}

}  // namespace

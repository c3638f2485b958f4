// Each real encoder transform, configured as the program configures it,
// encodes desktop-like pictures that libavcodec then decodes: the pictures
// come back within codec tolerance, and the stream is what a tablet's
// decoder expects (profile, BT.709 studio range, no B-pictures, the GOP).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder_harness.h"
#include "h264_decoder.h"
#include "platform/d3d11.h"
#include "platform/linux/encoders/encoder_transforms.h"

namespace {

struct Encoder {
    const char* name;
    HRESULT (*create)(int threads, IMFTransform** transform);
    int profile;        // what its SPS says for a High-profile output type
    bool writesTiming;  // whether its VUI carries the frame rate
};

struct Setting {
    const char* name;
    EncoderOptions options;
    int pictures;
};

EncoderOptions with(void (*change)(EncoderOptions&)) {
    EncoderOptions o;
    change(o);
    return o;
}

const Encoder kEncoders[] = {
    {"x264", platform::mf::createX264Transform, 100, true},
    {"openh264", platform::mf::createOpenH264Transform, 100, false},
    {"x264async", platform::mf::createAsyncX264Transform, 100, true},
};

const Setting kSettings[] = {
    {"defaults", EncoderOptions{}, 8},
    {"vbr", with([](EncoderOptions& o) { o.vbr = true; }), 8},
    {"speed0", with([](EncoderOptions& o) { o.speed = 0; }), 8},
    {"gop30", with([](EncoderOptions& o) { o.gop = 30; }), 61},
};

using Case = std::tuple<int, int, bool>;  // encoder, setting, surface buffers

class EncoderOutput : public ::testing::TestWithParam<Case> {};

TEST_P(EncoderOutput, DecodesBackToTheInputWithTheConfiguredStream) {
    const Encoder& encoder = kEncoders[std::get<0>(GetParam())];
    const Setting& setting = kSettings[std::get<1>(GetParam())];
    const bool surface = std::get<2>(GetParam());
    const EncoderOptions& o = setting.options;

    CP<IMFTransform> transform;
    ASSERT_EQ(encoder.create(2, transform.put()), S_OK);
    // Surface buffers come with the device manager, as on the program's
    // zero-copy path.
    CP<ID3D11Device> device;
    CP<ID3D11DeviceContext> context;
    CP<IMFDXGIDeviceManager> manager;
    if (surface) {
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT,
                                    nullptr, 0, D3D11_SDK_VERSION, device.put(), nullptr, context.put()),
                  S_OK);
        UINT token = 0;
        ASSERT_EQ(MFCreateDXGIDeviceManager(&token, manager.put()), S_OK);
        ASSERT_EQ(manager->ResetDevice(device.get(), token), S_OK);
    }
    EncoderUnderTest e;
    std::string step;
    ASSERT_EQ(configureLikeTheProgram(transform.get(), o, manager.get(), e, &step), S_OK) << step;
    ASSERT_FALSE(e.sequenceHeader.empty()) << "parameter sets are announced before the first picture";
    EXPECT_TRUE(summarise(e.sequenceHeader).hasParameterSets());

    std::vector<std::vector<std::uint8_t>> inputs, outputs;
    std::vector<LONGLONG> times;
    for (int i = 0; i < setting.pictures; ++i) {
        inputs.push_back(desktopPicture(o.width, o.height, i));
        if (e.async) {
            ASSERT_TRUE(pumpEvents(e, 0, outputs)) << "no input request";
            ASSERT_EQ(submitPicture(e, inputs.back(), o.width, o.height, surface, i, o.fps), S_OK);
            --e.inputCredits;
        } else {
            ASSERT_EQ(submitPicture(e, inputs.back(), o.width, o.height, surface, i, o.fps), S_OK);
            // Low latency: each picture comes out right after it went in.
            std::vector<std::uint8_t> bytes;
            LONGLONG time = -1;
            ASSERT_EQ(takeOutput(e, bytes, &time), S_OK) << "picture " << i << " held back";
            EXPECT_EQ(time, static_cast<LONGLONG>(i) * 10000000 / o.fps);
            outputs.push_back(std::move(bytes));
            std::vector<std::uint8_t> none;
            EXPECT_EQ(takeOutput(e, none), MF_E_TRANSFORM_NEED_MORE_INPUT);
        }
    }
    if (e.async) {
        ASSERT_TRUE(pumpEvents(e, static_cast<std::size_t>(setting.pictures) - outputs.size(), outputs));
    }
    ASSERT_EQ(outputs.size(), inputs.size());

    H264Decoder decoder;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        NalSummary nals = summarise(outputs[i]);
        bool idrDue = i % o.gop == 0;
        EXPECT_EQ(nals.hasIdr(), idrDue) << "picture " << i;
        // IDR pictures come without parameter sets, so that the program's
        // insertion of the announced ones is what makes them decodable.
        EXPECT_FALSE(nals.hasParameterSets()) << "picture " << i;
        for (int type : nals.sliceTypes) EXPECT_TRUE(type % 5 == 0 || type % 5 == 2) << "slice type " << type;
        ASSERT_TRUE(decoder.decode(withParameterSets(e, outputs[i]))) << "picture " << i;
    }
    ASSERT_TRUE(decoder.finish());
    ASSERT_EQ(decoder.pictures().size(), inputs.size());

    const std::size_t lumaSize = static_cast<std::size_t>(o.width) * o.height;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const DecodedPicture& d = decoder.pictures()[i];
        ASSERT_EQ(d.width, static_cast<int>(o.width));
        ASSERT_EQ(d.height, static_cast<int>(o.height));
        EXPECT_NE(d.pictureType, 'B');
        std::vector<std::uint8_t> u, v;
        for (std::size_t c = lumaSize; c < inputs[i].size(); c += 2) {
            u.push_back(inputs[i][c]);
            v.push_back(inputs[i][c + 1]);
        }
        EXPECT_GT(psnr(inputs[i].data(), d.luma.data(), lumaSize), 35.0) << "picture " << i;
        EXPECT_GT(psnr(u.data(), d.chromaU.data(), u.size()), 35.0) << "picture " << i;
        EXPECT_GT(psnr(v.data(), d.chromaV.data(), v.size()), 35.0) << "picture " << i;
    }
    StreamDescription s = decoder.description();
    EXPECT_EQ(s.profile, encoder.profile);
    EXPECT_EQ(s.colourPrimaries, 1);
    EXPECT_EQ(s.transfer, 1);
    EXPECT_EQ(s.matrix, 1);
    EXPECT_TRUE(s.studioRange);
    EXPECT_EQ(s.reorderDelay, 0);
    if (encoder.writesTiming) {
        EXPECT_DOUBLE_EQ(s.frameRate, o.fps);
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(kEncoders[std::get<0>(info.param)].name) + "_" + kSettings[std::get<1>(info.param)].name +
           (std::get<2>(info.param) ? "_surface" : "_memory");
}

INSTANTIATE_TEST_SUITE_P(AllEncoders, EncoderOutput,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, 4), ::testing::Bool()),
                         caseName);

}  // namespace

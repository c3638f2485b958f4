// The synchronous transforms' streaming behaviour that the program's output
// collection and idle flush rely on.
#include <gtest/gtest.h>

#include "encoder_harness.h"
#include "h264_decoder.h"
#include "platform/faults.h"
#include "platform/linux/encoders/encoder_transforms.h"

namespace {

class SyncEncoder : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        auto factory = GetParam() == 0 ? platform::mf::createX264Transform : platform::mf::createOpenH264Transform;
        ASSERT_EQ(factory(1, transform_.put()), S_OK);
    }
    void TearDown() override { platform::faults::clear(); }
    HRESULT put(int index) {
        return submitPicture(e_, desktopPicture(o_.width, o_.height, index), o_.width, o_.height, index % 2 == 0, index,
                             o_.fps);
    }
    CP<IMFTransform> transform_;
    EncoderUnderTest e_;
    EncoderOptions o_;
};

TEST_P(SyncEncoder, NothingReadyBeforeInputAndAQueueThatFillsUp) {
    ASSERT_EQ(configureLikeTheProgram(transform_.get(), o_, nullptr, e_, nullptr), S_OK);
    EXPECT_FALSE(e_.providesSamples);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(takeOutput(e_, bytes), MF_E_TRANSFORM_NEED_MORE_INPUT);
    // Output not collected piles up only so far; then input waits.
    int accepted = 0;
    HRESULT hr = S_OK;
    while ((hr = put(accepted)) == S_OK && accepted < 100) ++accepted;
    EXPECT_EQ(hr, MF_E_NOTACCEPTING);
    EXPECT_GT(accepted, 0);
    for (int i = 0; i < accepted; ++i) ASSERT_EQ(takeOutput(e_, bytes), S_OK) << i;
    EXPECT_EQ(takeOutput(e_, bytes), MF_E_TRANSFORM_NEED_MORE_INPUT);
    EXPECT_EQ(put(accepted), S_OK);
}

TEST_P(SyncEncoder, AnOutputBufferTooSmallKeepsThePicture) {
    ASSERT_EQ(configureLikeTheProgram(transform_.get(), o_, nullptr, e_, nullptr), S_OK);
    ASSERT_EQ(put(0), S_OK);
    CP<IMFSample> sample;
    CP<IMFMediaBuffer> tiny;
    MFCreateSample(sample.put());
    MFCreateMemoryBuffer(16, tiny.put());
    sample->AddBuffer(tiny.get());
    MFT_OUTPUT_DATA_BUFFER out{};
    out.pSample = sample.get();
    DWORD status = 0;
    EXPECT_EQ(transform_->ProcessOutput(0, 1, &out, &status), MF_E_BUFFERTOOSMALL);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(takeOutput(e_, bytes), S_OK);
    EXPECT_TRUE(summarise(bytes).hasIdr());
}

TEST_P(SyncEncoder, FlushDropsWhatWasNotCollected) {
    ASSERT_EQ(configureLikeTheProgram(transform_.get(), o_, nullptr, e_, nullptr), S_OK);
    ASSERT_EQ(put(0), S_OK);
    ASSERT_EQ(transform_->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(takeOutput(e_, bytes), MF_E_TRANSFORM_NEED_MORE_INPUT);
    // Encoding starts over with an IDR picture.
    ASSERT_EQ(put(1), S_OK);
    ASSERT_EQ(takeOutput(e_, bytes), S_OK);
    EXPECT_TRUE(summarise(bytes).hasIdr());
}

TEST_P(SyncEncoder, CallsPassTheFaultPlan) {
    ASSERT_EQ(configureLikeTheProgram(transform_.get(), o_, nullptr, e_, nullptr), S_OK);
    platform::faults::failOn("IMFTransform::ProcessInput", 1, E_FAIL);
    EXPECT_EQ(put(0), E_FAIL);
    platform::faults::failOn("IMFTransform::ProcessOutput", 1, MF_E_TRANSFORM_STREAM_CHANGE);
    ASSERT_EQ(put(0), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(takeOutput(e_, bytes), MF_E_TRANSFORM_STREAM_CHANGE);
    EXPECT_EQ(takeOutput(e_, bytes), S_OK) << "the picture waited";
    CP<ICodecAPI> api;
    platform::faults::failOn("IMFTransform::QueryInterface(ICodecAPI)", 1, E_NOINTERFACE);
    EXPECT_EQ(transform_->QueryInterface(IID_ICodecAPI, api.putVoid()), E_NOINTERFACE);
    EXPECT_EQ(transform_->QueryInterface(IID_ICodecAPI, api.putVoid()), S_OK);
}

std::string encoderName(const ::testing::TestParamInfo<int>& info) { return info.param == 0 ? "x264" : "openh264"; }
INSTANTIATE_TEST_SUITE_P(Sync, SyncEncoder, ::testing::Range(0, 2), encoderName);

// Without low latency x264 runs frame-parallel and holds pictures back;
// the drain message gives them all out, and encoding goes on afterwards.
TEST(X264WithoutLowLatency, HoldsPicturesUntilDrained) {
    CP<IMFTransform> t;
    ASSERT_EQ(platform::mf::createX264Transform(4, t.put()), S_OK);
    EncoderUnderTest e;
    EncoderOptions o;
    o.lowLatency = false;
    ASSERT_EQ(configureLikeTheProgram(t.get(), o, nullptr, e, nullptr), S_OK);
    std::vector<std::vector<std::uint8_t>> outputs;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(submitPicture(e, desktopPicture(o.width, o.height, 0), o.width, o.height, false, 0, o.fps), S_OK);
    EXPECT_EQ(takeOutput(e, bytes), MF_E_TRANSFORM_NEED_MORE_INPUT) << "the first picture is held";
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(submitPicture(e, desktopPicture(o.width, o.height, i), o.width, o.height, false, i, o.fps), S_OK);
        while (SUCCEEDED(takeOutput(e, bytes))) outputs.push_back(bytes);
    }
    ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
    while (SUCCEEDED(takeOutput(e, bytes))) outputs.push_back(bytes);
    EXPECT_EQ(outputs.size(), 4u);
    ASSERT_EQ(submitPicture(e, desktopPicture(o.width, o.height, 4), o.width, o.height, false, 4, o.fps), S_OK);
    ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
    while (SUCCEEDED(takeOutput(e, bytes))) outputs.push_back(bytes);
    ASSERT_EQ(outputs.size(), 5u);

    H264Decoder decoder;
    for (const auto& picture : outputs) ASSERT_TRUE(decoder.decode(withParameterSets(e, picture)));
    decoder.finish();
    EXPECT_EQ(decoder.pictures().size(), 5u);
}

}  // namespace

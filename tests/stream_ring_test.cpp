// An encoder reads a texture it was given until its picture is out, however
// many pictures it asks for: a hardware encoder with eight input slots must
// never get a ring texture that the next conversion overwrites while the
// picture in it is still to be read. The layer's asynchronous x264 transform
// stands for it, with eight slots and a worker that waits for them to fill.
#include "platform/linux/encoders/async_encoder_transform.h"
#include "sender_sim_fixture.h"

namespace {

class RingInEncoder : public sendertest::SimSender {
protected:
    void SetUp() override {
        platform::mf::setAsyncTransformSettings({8, std::chrono::milliseconds(20)});
        display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48});
    }
    void TearDown() override {
        platform::mf::setAsyncTransformSettings({});
        SimSender::TearDown();
    }
};

TEST_F(RingInEncoder, EveryPictureShowsTheScreenItWasMadeFrom) {
    start(2);
    ASSERT_TRUE(s.encoderAsync);
    ASSERT_TRUE(s.zeroCopy);
    // Twelve screens, each a different grey; a picture goes in as soon as
    // the encoder can take one.
    std::vector<int> shown;  // the screen of each picture the encoder took
    for (int i = 0; i < 12; ++i) {
        const int value = 30 + 17 * i;
        bool taken = false;
        ASSERT_TRUE(encodeScreen(value, taken));
        EXPECT_LE(s.inFlight, kRingSize) << "more pictures inside the encoder than the ring holds";
        if (taken) shown.push_back(value);
    }
    untilSent(shown.size());
    EXPECT_TRUE(picturesShow(shown));
}

}  // namespace

// The screen's last state reaches the tablet even when the encoder passed
// it over once with "not now" and nothing on the screen changes after it.
// The streaming loop on the simulated display with the real x264
// transforms, synchronous and asynchronous.
#include "sender_sim_fixture.h"

namespace {

using LastChange = sendertest::SimSenderOnTestClock<int>;

INSTANTIATE_TEST_SUITE_P(Encoders, LastChange, ::testing::Values(0, 2));

TEST_P(LastChange, APicturePassedOverOnceIsSentWhenTheEncoderNextTakesOne) {
    // A dark screen, then a light one that the encoder refuses once, then a
    // screen that stays still until the tablet leaves. Time stands still
    // for the loop, so twice the asynchronous encoder gets some real time
    // to do its work meanwhile.
    sim::Output& monitor = display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48});
    monitor.desktopImage(grey(40));
    for (int i = 0; i < 6; ++i) monitor.timeout();
    monitor.desktopImage(grey(200));
    for (int pause = 0; pause < 2; ++pause) {
        for (int i = 0; i < 10; ++i) monitor.timeout();
        monitor.action([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    }
    for (int i = 0; i < 10; ++i) monitor.timeout();
    monitor.action([this] { leave(); });
    start(GetParam());
    // The encoder's second picture is the light screen.
    platform::faults::failOn("IMFTransform::ProcessInput", 2, MF_E_NOTACCEPTING);
    {
        StderrCapture quiet;
        EXPECT_EQ(s.stream(), 0);
    }
    std::vector<DecodedPicture> pictures = decoded();
    ASSERT_FALSE(pictures.empty());
    EXPECT_NEAR(meanLuma(pictures.back()), lumaOf(200), 3.0);
}

}  // namespace

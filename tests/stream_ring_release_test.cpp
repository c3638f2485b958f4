// The zero-copy ring with encoders that hold their input: a texture is
// written again only once the encoder has let go of the sample it went in
// (ProcessInput's page), also by an encoder with look-ahead that keeps its
// input after the picture came out; and a synchronous encoder that holds
// every ring texture before it gives a picture out still streams. The
// whole sender on the simulated display with simulated hardware encoders,
// on the test clock; the tablet's pictures decoded back.
#include "app/mf_library.h"
#include "platform/sim/mf/mf_sim.h"
#include "sender_sim_fixture.h"

namespace {

class RingRelease : public sendertest::SimSender {
protected:
    void SetUp() override {
        platform::testclock::install();
        sim::mf::onlySimulatedEncoders();
        // As the program starts: the tracked samples are looked up there.
        ASSERT_TRUE(loadMediaFoundation());
    }
    void TearDown() override {
        s.releaseEncoder();
        SimSender::TearDown();
        sim::mf::restoreEncoders();
        platform::testclock::uninstall();
    }
    // Thirty screens, each a picture as the pacing allows, then the tablet
    // leaves; the encoder takes GPU textures.
    std::shared_ptr<sim::mf::SimEncoder> streamThirtyScreens(sim::mf::EncoderScript script) {
        script.hardware = true;
        // The simulated encoder's pictures are generated, not encoded from
        // the textures: the tablet's count shows the stream, the encoder's
        // record what it read.
        auto encoder = sim::mf::addEncoder(script);
        sim::Output& monitor = display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48});
        // A new screen every 20 passes: while the encoder holds pictures a
        // pass waits 1 ms, so the next screen comes after a picture is due.
        for (int i = 0; i < 30; ++i) {
            monitor.desktopImage(grey(20 + 7 * i));
            for (int t = 0; t < 20; ++t) monitor.timeout();
        }
        monitor.timeout().timeout().timeout().action([this] { leave(); });
        s.options.device = L"DISPLAY1";
        StderrCapture quiet;
        EXPECT_TRUE(s.initCapture());
        EXPECT_TRUE(s.initConvert());
        EXPECT_TRUE(s.pickEncoder());
        EXPECT_TRUE(s.zeroCopy);
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        s.peerSocket = fds[0];
        tablet = fds[1];
        EXPECT_EQ(s.stream(), 0);
        return encoder;
    }
    std::size_t picturesReceived() {
        collect();
        std::size_t count = 0;
        receiver::Picture picture;
        while (splitter.next(picture)) ++count;
        return count;
    }
};

TEST_F(RingRelease, AnEncoderWithLookAheadNeverSeesARingTextureRewritten) {
    // Each input is kept four pictures after its own came out: with four
    // ring textures, counting pictures out would write one it still holds.
    auto encoder = streamThirtyScreens({.keepsInputs = 4});
    const sim::mf::EncoderRecord& r = encoder->record();
    EXPECT_GE(r.inputs, 25);
    ASSERT_FALSE(r.inputSurfaces.empty());
    EXPECT_NE(r.inputSurfaces.front(), nullptr) << "GPU textures went in";
    EXPECT_EQ(r.rewrittenWhileHeld, 0);
    EXPECT_GE(picturesReceived(), 25u);
}

TEST_F(RingRelease, ASynchronousEncoderHoldingFourPicturesStillStreams) {
    // Four pictures go in before the first comes out; a fifth would need a
    // ring texture it holds.
    auto encoder = streamThirtyScreens({.holdBack = 4});
    const sim::mf::EncoderRecord& r = encoder->record();
    EXPECT_GE(r.inputs, 25);
    EXPECT_EQ(r.rewrittenWhileHeld, 0);
    EXPECT_GE(picturesReceived(), 25u) << "4 in, 0 out would send nothing";
}

}  // namespace

// The encoder choice over the real transforms: a candidate that takes each
// setting alone but cannot stream with them, or an asynchronous one without
// its event queue, is passed over with a line, and the next one is tried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sender.h"
#include "platform/faults.h"
#include "platform/mf_registry.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Calls the sender's encoder choice directly. No capture is set up, so the picture size it would
// have given is filled in by hand, and software encoders are allowed because the built-in
// transforms are software.
class RealEncoderChoice : public ::testing::Test {
protected:
    // Faults and the transform registry are shared by the whole process, not held by the sender.
    // They are reset before and after a test, so a removed transform or a standing fault cannot
    // reach the next one.
    void SetUp() override {
        platform::faults::clear();
        platform::mf::restoreBuiltInTransforms();
        sender.pictureWidth = 320;
        sender.pictureHeight = 240;
        sender.options.software = true;
    }
    void TearDown() override {
        platform::faults::clear();
        platform::mf::restoreBuiltInTransforms();
    }

    // Replaces `lines` on each call, so a test that picks twice sees the second run's lines alone.
    // The capture covers nothing but the choice itself.
    bool pick() {
        StderrCapture capture;
        bool ok = sender.pickEncoder();
        lines = capture.lines();
        return ok;
    }

    Sender sender;
    Lines lines;
};

TEST_F(RealEncoderChoice, SettingsNoEncoderCanStreamWithAreRefusedAtConfiguration) {
    struct Case {
        const char* what;
        int mft;
        int bitrate;
        Lines expected;
    } cases[] = {
        {"no rate at all, every encoder",
         -1,
         0,
         {"trying encoder #0", "  encoder setting mean bit rate not accepted (0x80070057)",
          "  rate control: constrained VBR 0/40000 kbit/s",
          "  x264 H.264 Encoder MFT: cannot start streaming (0x80070057)", "trying encoder #1",
          "  encoder setting mean bit rate not accepted (0x80070057)", "  rate control: constrained VBR 0/40000 kbit/s",
          "  OpenH264 Encoder MFT: cannot start streaming (0x80070057)", "trying encoder #2",
          "  encoder setting mean bit rate not accepted (0x80070057)", "  rate control: constrained VBR 0/40000 kbit/s",
          "  x264 H.264 Async Encoder MFT: cannot start streaming (0x80070057)"}},
        {"a negative rate, which openh264 cannot hold",
         1,
         -5,
         {"trying encoder #1", "  rate control: constrained VBR -5/40000 kbit/s",
          "  OpenH264 Encoder MFT: cannot start streaming (0x80070057)"}},
    };
    // With -1 all candidates are tried, with 1 that one alone. At rate 0 the mean bit rate setting
    // is refused, which is only logged, and the candidate falls later, at the start of streaming.
    // At -5 the setting is accepted without a line, and OpenH264 still cannot start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sender.options.vbr = true;
        sender.options.mft = c.mft;
        sender.options.bitrate = c.bitrate;
        EXPECT_FALSE(pick());
        EXPECT_EQ(lines, c.expected);
        EXPECT_FALSE(sender.encoder);
        EXPECT_TRUE(sender.sequenceHeader.empty()) << "a rejected candidate leaves no parameter sets";
    }
}

TEST_F(RealEncoderChoice, ARefusedCandidateGivesWayToTheNext) {
    // Without the synchronous x264 transform, openh264 comes first and cannot
    // hold the rate; the asynchronous x264 transform can.
    ASSERT_TRUE(platform::mf::unregisterTransform("x264"));
    // Candidates are numbered as they are registered now: with the first one removed, OpenH264 is
    // #0 and the asynchronous x264 transform #1.
    sender.options.vbr = true;
    sender.options.bitrate = -5;
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines, (Lines{"trying encoder #0", "  rate control: constrained VBR -5/40000 kbit/s",
                            "  OpenH264 Encoder MFT: cannot start streaming (0x80070057)", "trying encoder #1",
                            "  rate control: constrained VBR -5/40000 kbit/s",
                            "using encoder #1: x264 H.264 Async Encoder MFT (asynchronous)"}));
    EXPECT_TRUE(sender.encoderAsync);
    EXPECT_TRUE(sender.encoderEvents);
    // The parameter sets come from the encoder that was chosen, since the refused candidate before
    // it leaves none.
    EXPECT_FALSE(sender.sequenceHeader.empty());
}

TEST_F(RealEncoderChoice, AnAsynchronousEncoderWithoutEventQueueIsRefused) {
    // In the built-in order #0 is the synchronous x264 transform, #1 OpenH264 and #2 the
    // asynchronous x264 transform.
    sender.options.mft = 2;
    // Input requests and output announcements arrive through this interface, so an asynchronous
    // transform without it cannot be driven. The fault's E_NOINTERFACE is the 0x80004002 in the
    // expected line.
    platform::faults::failAlways("IMFTransform::QueryInterface(IMFMediaEventGenerator)", E_NOINTERFACE);
    EXPECT_FALSE(pick());
    EXPECT_EQ(lines, (Lines{"trying encoder #2", "  rate control: quality 85",
                            "  x264 H.264 Async Encoder MFT: asynchronous but without an event queue (0x80004002)"}));
    // The refusal must clear the asynchronous flag along with the pointers, or the sender would
    // describe an encoder it no longer has.
    EXPECT_FALSE(sender.encoder);
    EXPECT_FALSE(sender.encoderEvents);
    EXPECT_FALSE(sender.encoderAsync);

    // The same sender then takes the same candidate once the fault is gone, which shows that the
    // refusal left nothing behind that blocks a later choice.
    platform::faults::clear();
    ASSERT_TRUE(pick());
    EXPECT_EQ(lines.back(), "using encoder #2: x264 H.264 Async Encoder MFT (asynchronous)");
    EXPECT_TRUE(sender.encoderEvents);
}

}  // namespace

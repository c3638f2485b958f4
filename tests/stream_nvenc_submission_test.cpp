#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sim/nvenc/nvenc_sim.h"
#include "stream_fixture.h"
#include "test_support.h"

namespace {

class NvencSubmission : public streamtest::SenderFixture {
protected:
    void SetUp() override {
        SenderFixture::SetUp();
        unsetenv("VYM_PROBE");
        sim::nvenc::install();
        ID3D11Texture2D* ring[4];
        for (int i = 0; i < 4; ++i) ring[i] = s.ringTextures[i].get();
        ASSERT_TRUE(s.nvenc.open(s.d3dDevice.get(), ring, 4, kWidth, kHeight, 60, 240, 22, 40000)) << s.nvenc.errorText;
        s.nvencActive = true;
        s.zeroCopy = true;
    }
    void TearDown() override {
        unsetenv("VYM_PROBE");
        s.nvenc.close();
        sim::nvenc::uninstall();
        SenderFixture::TearDown();
    }
};

TEST_F(NvencSubmission, ThirtiethFailureInARowSetsEncoderFailedAndASuccessStartsAgain) {
    platform::faults::failFrom("nvEncEncodePicture", 1, NV_ENC_ERR_ENCODER_BUSY);
    StderrCapture log;
    for (int n = 1; n <= 29; ++n) {
        EXPECT_TRUE(s.encodeFrame());
        EXPECT_FALSE(s.encoderFailed) << n;
    }
    EXPECT_EQ(s.nvencFailures, 29);
    // A conversion failure neither counts nor resets.
    video->failures.push_back(E_FAIL);
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_EQ(s.nvencFailures, 29);
    // One good picture starts the count again.
    platform::faults::clear();
    s.encodeFrame();
    EXPECT_EQ(s.nvencFailures, 0);
    platform::faults::failFrom("nvEncEncodePicture", 1, NV_ENC_ERR_ENCODER_BUSY);
    for (int n = 1; n <= 29; ++n) s.encodeFrame();
    EXPECT_FALSE(s.encoderFailed);
    EXPECT_TRUE(s.encodeFrame());
    EXPECT_TRUE(s.encoderFailed);
    s.encodeFrame();
    EXPECT_TRUE(s.encoderFailed) << "stays set";
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 29u + 1u + 31u);
    EXPECT_EQ(lines[29], "colour conversion failed 0x80004005");
    EXPECT_EQ(lines[0], s.nvenc.errorText);
    EXPECT_EQ(s.nvFrames, 1u) << "only the good picture is timed";
}

TEST_F(NvencSubmission, RingAdvancesAndEachPictureIsTimedAndSent) {
    for (int n = 0; n < 6; ++n) s.encodeFrame();
    EXPECT_EQ(s.ringNext, 2);
    ASSERT_EQ(video->targets.size(), 6u);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(video->targets[n], s.ringViews[n % 4].get());
    const sim::nvenc::DriverRecord& r = sim::nvenc::record();
    ASSERT_EQ(r.pictures.size(), 6u);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(r.pictures[n].textureIndex, n % 4);
    EXPECT_EQ(s.nvFrames, 6u);
    EXPECT_EQ(s.statLatencyCount, 6u) << "the prepare time is the encoder latency";
    EXPECT_EQ(s.nvProbeMsTotal, 0);
    EXPECT_EQ(s.statPictures, 6u);
    std::vector<unsigned char> bytes = received();
    EXPECT_GE(bytes.size(), 6 * (r.pictures[1].bytes.size() + 36));
}

TEST_F(NvencSubmission, ProbeEncodesEveryPictureTwiceAndSendsTheFirst) {
    setenv("VYM_PROBE", "", 1);  // any value, even an empty one
    for (int n = 0; n < 3; ++n) s.encodeFrame();
    const sim::nvenc::DriverRecord& r = sim::nvenc::record();
    ASSERT_EQ(r.pictures.size(), 6u);
    EXPECT_EQ(r.pictures[0].textureIndex, r.pictures[1].textureIndex);
    EXPECT_EQ(s.nvFrames, 3u);
    EXPECT_EQ(s.nvencOutput, r.pictures[4].bytes) << "the probe's output is not kept";
    EXPECT_EQ(s.statPictures, 3u);
}

}  // namespace

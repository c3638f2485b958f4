// B-pictures stay off on an encoder that reads the setting before its
// output type, as the H.264 Video Encoder page asks, and an encoder that
// still reorders is noticed with one line. Simulated synchronous
// transforms fed through the program's own submission and collection.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/mf/mf_sim.h"
#include "stream_fixture.h"
#include "test_support.h"

namespace {

constexpr const char* kReorders = "warning: the encoder reorders pictures (B-pictures); they reach the tablet late";

class BPictures : public streamtest::SenderFixture {
protected:
    void SetUp() override {
        SenderFixture::SetUp();
        platform::testclock::install();
    }
    void TearDown() override {
        s.encoder.reset();
        sim::mf::clearEncoders();
        platform::testclock::uninstall();
        SenderFixture::TearDown();
    }
    std::shared_ptr<sim::mf::SimEncoder> use(sim::mf::EncoderScript script) {
        auto encoder = sim::mf::addEncoder(std::move(script));
        CP<IMFActivate> activate;
        activate.attach(sim::mf::createActivate(encoder));
        s.zeroCopy = false;
        StderrCapture quiet;
        EXPECT_TRUE(s.configureEncoder(activate.get()));
        return encoder;
    }
    // Twelve pictures 1/60 s apart, each collected as the program does; the
    // log lines they gave.
    std::vector<std::string> twelvePictures() {
        StderrCapture log;
        for (int i = 0; i < 12; ++i) {
            platform::testclock::advanceTicks(166'667);
            EXPECT_TRUE(s.encodeFrame());
        }
        for (int i = 0; i < 4; ++i) s.drain();
        return log.lines();
    }
};

TEST_F(BPictures, AnEncoderThatReadsTheCountEarlyMakesNone) {
    // Two B-pictures unless told otherwise before the output type.
    auto enc = use({.defaultBPictures = 2, .bPicturesReadEarly = true});
    const std::vector<std::string> lines = twelvePictures();
    const std::vector<LONGLONG>& out = enc->record().outputTimes;
    ASSERT_EQ(out.size(), 12u);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end())) << "pictures left in decode order";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kReorders), 0);
    EXPECT_EQ(s.inFlight, 0);
}

TEST_F(BPictures, AnEncoderThatStillReordersIsNoticedOnce) {
    // One that keeps its B-pictures whatever it is told.
    auto enc = use({.refusedSettings = {{CODECAPI_AVEncMPVDefaultBPictureCount, E_NOTIMPL}}, .defaultBPictures = 1});
    const std::vector<std::string> lines = twelvePictures();
    const std::vector<LONGLONG>& out = enc->record().outputTimes;
    ASSERT_GE(out.size(), 10u);
    EXPECT_FALSE(std::is_sorted(out.begin(), out.end()));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kReorders), 1);
}

}  // namespace

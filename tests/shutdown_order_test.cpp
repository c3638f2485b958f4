// Media Foundation's objects are let go in the order Microsoft documents:
// the asynchronous transform shut down (IMFShutdown) before it is released,
// its activation object shut down once the transform is no longer used,
// and every object released before MFShutdown. The layer records that
// order, and a transform that has been shut down refuses every call.
#include "app/entry.h"
#include "link_support.h"
#include "platform/linux/mf/mf_journal.h"
#include "sender_sim_fixture.h"

namespace {

using Journal = std::vector<std::string>;

class ShutdownOrder : public sendertest::SimSender {
protected:
    void SetUp() override {
        display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48});
        platform::mf::clearJournal();
    }
};

TEST_F(ShutdownOrder, TheProgramShutsItsEncoderDownBeforeMediaFoundation) {
    // The program as the launcher starts it, with the asynchronous x264
    // transform, ended by a listener whose wait fails.
    platform::mf::restoreBuiltInTransforms();
    platform::faults::failAlways("select", 1);
    Argv argv({"--device", "DISPLAY1", "--software", "--mft", "2", "--port", std::to_string(linktest::freePort())});
    StderrCapture quiet;
    EXPECT_EQ(runProgram(argv.argc(), argv.argv()), 2);
    EXPECT_EQ(platform::mf::journal(),
              (Journal{"IMFShutdown::Shutdown", "IMFActivate::ShutdownObject", "MFShutdown (0 objects alive)"}));
}

TEST_F(ShutdownOrder, ARequestOutAtTheEndIsEndedByTheShutdownAndLaterCallsAreRefused) {
    start(2);
    ASSERT_TRUE(s.encoderAsync);
    paint(grey(90));
    ASSERT_TRUE(untilEncoderReady());
    ASSERT_TRUE(s.encodeFrame());
    untilSent(1);
    s.pump();
    ASSERT_TRUE(s.encoderWake.requestOut());
    // Someone else still holds the transform when the Sender goes.
    CP<IMFTransform> encoder;
    encoder.attach(s.encoder.get());
    encoder->AddRef();
    sender.reset();
    EXPECT_EQ(platform::mf::journal(), (Journal{"IMFShutdown::Shutdown", "IMFActivate::ShutdownObject"}));
    CP<IMFShutdown> shutdown;
    ASSERT_EQ(encoder->QueryInterface(IID_IMFShutdown, shutdown.putVoid()), S_OK);
    MFSHUTDOWN_STATUS status{};
    EXPECT_EQ(shutdown->GetShutdownStatus(&status), S_OK);
    EXPECT_EQ(status, MFSHUTDOWN_COMPLETED);
    CP<IMFSample> sample;
    ASSERT_EQ(MFCreateSample(sample.put()), S_OK);
    EXPECT_EQ(encoder->ProcessInput(0, sample.get(), 0), MF_E_SHUTDOWN);
    EXPECT_EQ(encoder->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), MF_E_SHUTDOWN);
    MFT_OUTPUT_DATA_BUFFER output{};
    DWORD outputStatus = 0;
    EXPECT_EQ(encoder->ProcessOutput(0, 1, &output, &outputStatus), MF_E_SHUTDOWN);
    CP<IMFMediaEventGenerator> events;
    ASSERT_EQ(encoder->QueryInterface(IID_IMFMediaEventGenerator, events.putVoid()), S_OK);
    CP<IMFMediaEvent> event;
    EXPECT_EQ(events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), MF_E_SHUTDOWN);
    sample.reset();
    events.reset();
    shutdown.reset();
    encoder.reset();
    MFShutdown();
    EXPECT_EQ(platform::mf::journal().back(), "MFShutdown (0 objects alive)");
}

}  // namespace

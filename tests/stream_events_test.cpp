// An asynchronous encoder's events never stall the stream: a request for
// the next event that the encoder refuses, one that ends in failure, and
// one that completes only after the Sender has gone. The layer's
// asynchronous x264 transform through the fault plan.
#include "sender_sim_fixture.h"

namespace {

class EncoderEvents : public sendertest::SimSender {
protected:
    void SetUp() override { display.adapter(L"Simulated GPU", 0x8086).output(L"DISPLAY1", {0, 0, 64, 48}); }

    // Six screens, each a picture as soon as the encoder can take it; true
    // when all of them reached the tablet, each showing its screen.
    bool streamSixScreens() {
        std::vector<int> shown;
        for (int i = 0; i < 6; ++i) {
            const int value = 40 + 30 * i;
            bool taken = false;
            if (!encodeScreen(value, taken)) return false;
            if (taken) shown.push_back(value);
        }
        untilSent(6);
        EXPECT_EQ(shown.size(), 6u);
        return picturesShow(shown);
    }
};

TEST_F(EncoderEvents, RefusedRequestsArePolledInstead) {
    start(2);
    ASSERT_TRUE(s.encoderAsync);
    platform::faults::failAlways("IMFMediaEventGenerator::BeginGetEvent", E_UNEXPECTED);
    EXPECT_TRUE(streamSixScreens());
    EXPECT_FALSE(s.encoderWake.requestOut());
}

TEST_F(EncoderEvents, ARequestThatEndsInFailureIsEndedAndTheNextOneMade) {
    start(2);
    ASSERT_TRUE(s.encoderAsync);
    // The second and the fourth request end in failure, their events left
    // in the queue.
    platform::faults::failOn("IMFMediaEventGenerator::BeginGetEvent(result)", 2, E_UNEXPECTED);
    platform::faults::failOn("IMFMediaEventGenerator::BeginGetEvent(result)", 4, MF_E_SHUTDOWN);
    EXPECT_TRUE(streamSixScreens());
}

TEST_F(EncoderEvents, ARequestCompletedAfterTheSendersEndReachesALiveCallback) {
    start(2);
    ASSERT_TRUE(s.encoderAsync);
    ASSERT_TRUE(streamSixScreens());
    // A request is out; the encoder outlives the Sender (another holder,
    // as Media Foundation's own may be), and an event it queues afterwards
    // completes the request.
    s.pump();
    ASSERT_TRUE(s.encoderWake.requestOut());
    CP<IMFMediaEventGenerator> events;
    events.attach(s.encoderEvents.get());
    events->AddRef();
    close(s.peerSocket);
    s.peerSocket = INVALID_SOCKET;
    sender.reset();
    const HRESULT queued = events->QueueEvent(MEUnknown, GUID{}, S_OK, nullptr);
    EXPECT_TRUE(queued == S_OK || queued == MF_E_SHUTDOWN) << std::hex << queued;
}

}  // namespace

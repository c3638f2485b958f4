// The event queue behind asynchronous encoders: the program polls it without
// waiting while an encoder thread fills it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/com_ptr.h"
#include "platform/faults.h"
#include "platform/linux/mf/mf_events.h"

namespace {

using platform::mf::EventQueue;

MediaEventType typeOf(IMFMediaEvent* event) {
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    return type;
}

TEST(MfEventQueue, NoWaitOnAnEmptyQueueFailsAtOnce) {
    EventQueue queue;
    CP<IMFMediaEvent> event;
    EXPECT_EQ(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), MF_E_NO_EVENTS_AVAILABLE);
    EXPECT_FALSE(event);
}

TEST(MfEventQueue, EventsComeOutInOrderWithTheirStatus) {
    EventQueue queue;
    queue.queue(METransformNeedInput);
    queue.queue(METransformNeedInput);
    queue.queue(METransformHaveOutput, E_FAIL);
    std::vector<MediaEventType> seen;
    CP<IMFMediaEvent> event;
    HRESULT last = S_OK;
    while (SUCCEEDED(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()))) {
        seen.push_back(typeOf(event.get()));
        event->GetStatus(&last);
    }
    EXPECT_EQ(seen, (std::vector<MediaEventType>{METransformNeedInput, METransformNeedInput, METransformHaveOutput}));
    EXPECT_EQ(last, E_FAIL);
}

TEST(MfEventQueue, ManyThreadsQueueWhileOnePolls) {
    EventQueue queue;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) queue.queue(METransformHaveOutput);
        });
    int got = 0;
    CP<IMFMediaEvent> event;
    while (got < kThreads * kEach) {
        if (SUCCEEDED(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()))) ++got;
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), MF_E_NO_EVENTS_AVAILABLE);
}

TEST(MfEventQueue, AWaitingReaderWakesForAnEventOrShutdown) {
    EventQueue queue;
    std::thread writer([&] { queue.queue(METransformDrainComplete); });
    CP<IMFMediaEvent> event;
    ASSERT_EQ(queue.getEvent(0, event.put()), S_OK);
    EXPECT_EQ(typeOf(event.get()), METransformDrainComplete);
    writer.join();

    std::thread closer([&] { queue.shutdown(); });
    EXPECT_EQ(queue.getEvent(0, event.put()), MF_E_SHUTDOWN);
    closer.join();
    EXPECT_EQ(queue.queue(METransformNeedInput), MF_E_SHUTDOWN);
}

TEST(MfEventQueue, ReadsPassTheFaultPlan) {
    EventQueue queue;
    queue.queue(METransformNeedInput);
    platform::faults::failOn("IMFMediaEventGenerator::GetEvent", 1, E_UNEXPECTED);
    CP<IMFMediaEvent> event;
    EXPECT_EQ(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), E_UNEXPECTED);
    EXPECT_EQ(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), S_OK) << "the event stays queued";
    platform::faults::clear();
}

}  // namespace

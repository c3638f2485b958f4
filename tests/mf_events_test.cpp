// The event queue behind asynchronous encoders: the program polls it without
// waiting, or asks for the next event and is called back, while an encoder
// thread fills it; and the event objects the program waits on.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/com_ptr.h"
#include "platform/faults.h"
#include "platform/linux/mf/mf_events.h"
#include "platform/synchapi.h"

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

// A callback that keeps what it was handed and on which thread; counted
// references, so that the queue's hold on it shows.
class RecordingCallback final : public platform::ComObject<IMFAsyncCallback> {
public:
    explicit RecordingCallback(EventQueue& queue) : queue_(queue) {}
    HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Invoke(IMFAsyncResult* result) override {
        thread = std::this_thread::get_id();
        status = result->GetStatus();
        state = result->GetStateNoAddRef();
        if (ends) ended = queue_.endGetEvent(result, event.put());
        ++calls;
        return S_OK;
    }
    EventQueue& queue_;
    bool ends = true;  // false: Invoke leaves the request open
    std::thread::id thread;
    HRESULT status = E_FAIL, ended = E_FAIL;
    IUnknown* state = nullptr;
    CP<IMFMediaEvent> event;
    std::atomic<int> calls{0};
};

TEST(MfEventQueue, ARequestIsCompletedAtOnceOrOnTheThreadThatQueues) {
    EventQueue queue;
    CP<RecordingCallback> callback;
    callback.attach(new RecordingCallback(queue));
    // An event at hand: the callback runs inside the request.
    queue.queue(METransformNeedInput);
    ASSERT_EQ(queue.beginGetEvent(callback.get(), callback.get()), S_OK);
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(callback->thread, std::this_thread::get_id());
    EXPECT_EQ(callback->ended, S_OK);
    EXPECT_EQ(typeOf(callback->event.get()), METransformNeedInput);
    EXPECT_EQ(callback->state, callback.get()) << "the state comes back";
    EXPECT_EQ(callback->refCount(), 1u) << "the queue let go of the callback and the state";

    // None at hand: the thread that queues the next one runs the callback.
    ASSERT_EQ(queue.beginGetEvent(callback.get(), nullptr), S_OK);
    EXPECT_EQ(callback->calls, 1);
    EXPECT_GT(callback->refCount(), 1u) << "held while the request is out";
    std::thread::id encoderThread;
    std::thread encoder([&] {
        encoderThread = std::this_thread::get_id();
        queue.queue(METransformHaveOutput, E_FAIL);
    });
    encoder.join();
    EXPECT_EQ(callback->calls, 2);
    EXPECT_EQ(callback->thread, encoderThread);
    HRESULT status = S_OK;
    callback->event->GetStatus(&status);
    EXPECT_EQ(typeOf(callback->event.get()), METransformHaveOutput);
    EXPECT_EQ(status, E_FAIL) << "the event's own status, apart from the request's";
    EXPECT_EQ(callback->status, S_OK);
}

TEST(MfEventQueue, OneRequestAtATime) {
    EventQueue queue;
    CP<RecordingCallback> first, second;
    first.attach(new RecordingCallback(queue));
    second.attach(new RecordingCallback(queue));
    ASSERT_EQ(queue.beginGetEvent(first.get(), nullptr), S_OK);
    EXPECT_EQ(queue.beginGetEvent(second.get(), nullptr), MF_E_MULTIPLE_SUBSCRIBERS);
    EXPECT_EQ(queue.beginGetEvent(first.get(), nullptr), MF_S_MULTIPLE_BEGIN);
    EXPECT_EQ(queue.beginGetEvent(first.get(), second.get()), MF_E_MULTIPLE_BEGIN);
    CP<IMFMediaEvent> event;
    EXPECT_EQ(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), MF_E_MULTIPLE_SUBSCRIBERS)
        << "the next event is promised to the request";
    queue.queue(METransformNeedInput);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 0);
    // Ended: polling and new requests are fine again.
    queue.queue(METransformHaveOutput);
    EXPECT_EQ(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), S_OK);
    EXPECT_EQ(queue.beginGetEvent(second.get(), nullptr), S_OK);
}

TEST(MfEventQueue, ARequestWhoseCallbackSkippedEndGetEventStaysOpen) {
    EventQueue queue;
    CP<RecordingCallback> callback, other;
    callback.attach(new RecordingCallback(queue));
    other.attach(new RecordingCallback(queue));
    callback->ends = false;
    queue.queue(METransformNeedInput);
    ASSERT_EQ(queue.beginGetEvent(callback.get(), nullptr), S_OK);
    ASSERT_EQ(callback->calls, 1);
    // Invoked, but not ended: the same callback is refused as before the
    // call, another one as another subscriber, and polling too.
    EXPECT_EQ(queue.beginGetEvent(callback.get(), other.get()), MF_E_MULTIPLE_BEGIN);
    EXPECT_EQ(queue.beginGetEvent(callback.get(), nullptr), MF_S_MULTIPLE_BEGIN);
    EXPECT_EQ(queue.beginGetEvent(other.get(), nullptr), MF_E_MULTIPLE_SUBSCRIBERS);
    CP<IMFMediaEvent> event;
    EXPECT_EQ(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), MF_E_MULTIPLE_SUBSCRIBERS);
    EXPECT_EQ(callback->calls, 1);
}

TEST(MfEventQueue, AFailedRequestLeavesItsEventQueued) {
    EventQueue queue;
    CP<RecordingCallback> callback;
    callback.attach(new RecordingCallback(queue));
    queue.queue(METransformNeedInput);
    platform::faults::failOn("IMFMediaEventGenerator::BeginGetEvent(result)", 1, E_UNEXPECTED);
    ASSERT_EQ(queue.beginGetEvent(callback.get(), nullptr), S_OK);
    platform::faults::clear();
    EXPECT_EQ(callback->status, E_UNEXPECTED);
    EXPECT_EQ(callback->ended, E_UNEXPECTED);
    EXPECT_FALSE(callback->event);
    CP<IMFMediaEvent> event;
    ASSERT_EQ(queue.getEvent(MF_EVENT_FLAG_NO_WAIT, event.put()), S_OK) << "ended: polling takes the event";
    EXPECT_EQ(typeOf(event.get()), METransformNeedInput);
}

TEST(MfEventQueue, ARequestPendingAtShutdownCompletesWithShutdown) {
    CP<RecordingCallback> callback;
    {
        EventQueue queue;
        callback.attach(new RecordingCallback(queue));
        ASSERT_EQ(queue.beginGetEvent(callback.get(), nullptr), S_OK);
        queue.shutdown();
        EXPECT_EQ(callback->calls, 1);
        EXPECT_EQ(callback->thread, std::this_thread::get_id());
        EXPECT_EQ(callback->status, MF_E_SHUTDOWN);
        EXPECT_EQ(callback->ended, MF_E_SHUTDOWN);
        EXPECT_EQ(callback->refCount(), 1u);
        EXPECT_EQ(queue.beginGetEvent(callback.get(), nullptr), MF_E_SHUTDOWN);
    }
    EXPECT_EQ(callback->calls, 1);
}

TEST(EventObjects, ManualAndAutomaticResetAndTimeOut) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 20), WAIT_TIMEOUT);
    std::thread setter([&] { SetEvent(manual); });
    EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "stays signalled";
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "one wait through";
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"named"), nullptr);
}

}  // namespace

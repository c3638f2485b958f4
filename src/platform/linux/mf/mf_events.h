// Media events and the thread-safe event queue behind every event generator
// of the layer. An encoder's own thread queues events; the program's thread
// takes them without waiting (MF_EVENT_FLAG_NO_WAIT), or a test may wait.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/linux/mf/mf_attributes.h"

namespace platform::mf {

class MediaEvent final : public WithAttributes<IMFMediaEvent> {
public:
    MediaEvent(MediaEventType type, HRESULT status) : type_(type), status_(status) {}
    HRESULT GetType(MediaEventType* type) override;
    HRESULT GetStatus(HRESULT* status) override;

private:
    MediaEventType type_;
    HRESULT status_;
};

class EventQueue {
public:
    EventQueue() = default;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;
    ~EventQueue();

    // IMFMediaEventGenerator::GetEvent: the oldest event; with
    // MF_EVENT_FLAG_NO_WAIT, MF_E_NO_EVENTS_AVAILABLE at once on an empty
    // queue, otherwise waits for one. MF_E_SHUTDOWN after `shutdown`.
    HRESULT getEvent(DWORD flags, IMFMediaEvent** event);
    // IMFMediaEventGenerator::BeginGetEvent and EndGetEvent. The callback
    // is invoked on the thread that queues the awaited event, or on the
    // caller's when one is queued already, never with the queue's lock
    // held. One request at a time, until its EndGetEvent: another
    // BeginGetEvent meanwhile is refused as Windows refuses it. A request
    // still pending at shutdown completes with MF_E_SHUTDOWN, on the thread
    // that shuts the queue down. The fault plan's
    // "IMFMediaEventGenerator::BeginGetEvent(result)" makes a request
    // complete with its status and no event (the event stays queued).
    HRESULT beginGetEvent(IMFAsyncCallback* callback, IUnknown* state);
    HRESULT endGetEvent(IMFAsyncResult* result, IMFMediaEvent** event);
    HRESULT queueEvent(MediaEventType type, REFGUID extendedType, HRESULT status, const PROPVARIANT* value);
    HRESULT queue(MediaEventType type, HRESULT status = S_OK) { return queueEvent(type, GUID{}, status, nullptr); }
    // Drops what is queued and refuses further calls; wakes a waiting reader.
    void shutdown();
    std::size_t size() const;

private:
    // Takes the waiting callback and the oldest event for a call outside
    // the lock; nothing when no callback waits or no event is queued.
    // `lock_` must be held.
    struct Dispatch {
        IMFAsyncCallback* callback = nullptr;
        IMFAsyncResult* result = nullptr;
    };
    Dispatch takeDispatchLocked();
    static void run(Dispatch dispatch);

    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<IMFMediaEvent*> events_;
    bool shutDown_ = false;
    // A request between BeginGetEvent and EndGetEvent; the callback and
    // state are held until the request is dispatched, and remembered (not
    // held) until it ends, to answer a second request as Windows does. A
    // request is pending while pendingCallback_ is set.
    IMFAsyncCallback* callback_ = nullptr;
    IUnknown* state_ = nullptr;
    const void* pendingCallback_ = nullptr;
    const void* pendingState_ = nullptr;
};

}  // namespace platform::mf

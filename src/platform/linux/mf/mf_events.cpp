#include "platform/linux/mf/mf_events.h"

#include <utility>

#include "platform/faults.h"

namespace platform::mf {

HRESULT MediaEvent::GetType(MediaEventType* type) {
    if (type == nullptr) return E_POINTER;
    *type = type_;
    return S_OK;
}

HRESULT MediaEvent::GetStatus(HRESULT* status) {
    if (status == nullptr) return E_POINTER;
    *status = status_;
    return S_OK;
}

namespace {

// The completed request: its state, its status and the event it took.
class EventResult final : public ComObject<IMFAsyncResult> {
public:
    EventResult(IUnknown* state, IMFMediaEvent* event) : state_(state), event_(event) {}
    HRESULT GetState(IUnknown** state) override {
        if (state == nullptr) return E_POINTER;
        *state = state_;
        if (state_ == nullptr) return E_POINTER;
        state_->AddRef();
        return S_OK;
    }
    HRESULT GetStatus() override { return status_; }
    HRESULT SetStatus(HRESULT status) override {
        status_ = status;
        return S_OK;
    }
    HRESULT GetObject(IUnknown** object) override {
        if (object != nullptr) *object = nullptr;
        return E_POINTER;  // an event request carries no object
    }
    IUnknown* GetStateNoAddRef() override { return state_; }
    // The event, once; null after the first call.
    IMFMediaEvent* takeEvent() {
        IMFMediaEvent* event = event_;
        event_ = nullptr;
        return event;
    }

private:
    ~EventResult() override {
        if (state_ != nullptr) state_->Release();
        if (event_ != nullptr) event_->Release();
    }
    IUnknown* state_;
    IMFMediaEvent* event_;
    HRESULT status_ = S_OK;
};

}  // namespace

EventQueue::~EventQueue() { shutdown(); }

EventQueue::Dispatch EventQueue::takeDispatchLocked() {
    Dispatch d;
    if (callback_ == nullptr || events_.empty()) return d;
    d.callback = callback_;
    if (HRESULT hr = faults::hit("IMFMediaEventGenerator::BeginGetEvent(result)")) {
        d.result = new EventResult(state_, nullptr);
        d.result->SetStatus(hr);
    } else {
        d.result = new EventResult(state_, events_.front());
        events_.pop_front();
    }
    callback_ = nullptr;
    state_ = nullptr;
    return d;
}

void EventQueue::run(Dispatch d) {
    if (d.callback == nullptr) return;
    d.callback->Invoke(d.result);
    d.result->Release();
    d.callback->Release();
}

HRESULT EventQueue::beginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
    if (callback == nullptr) return E_INVALIDARG;
    if (HRESULT hr = faults::hit("IMFMediaEventGenerator::BeginGetEvent")) return hr;
    Dispatch d;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (shutDown_) return MF_E_SHUTDOWN;
        if (pendingCallback_ != nullptr) {
            // Also after the callback was invoked, until its EndGetEvent.
            if (pendingCallback_ != callback) return MF_E_MULTIPLE_SUBSCRIBERS;
            return pendingState_ == state ? MF_S_MULTIPLE_BEGIN : MF_E_MULTIPLE_BEGIN;
        }
        pendingCallback_ = callback;
        pendingState_ = state;
        callback->AddRef();
        if (state != nullptr) state->AddRef();
        callback_ = callback;
        state_ = state;
        d = takeDispatchLocked();
    }
    run(d);
    return S_OK;
}

HRESULT EventQueue::endGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
    if (result == nullptr || event == nullptr) return E_POINTER;
    *event = nullptr;
    auto* ours = dynamic_cast<EventResult*>(result);
    if (ours == nullptr) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pendingCallback_ = pendingState_ = nullptr;
        if (shutDown_) return MF_E_SHUTDOWN;
    }
    if (FAILED(ours->GetStatus())) return ours->GetStatus();
    *event = ours->takeEvent();
    return *event != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT EventQueue::getEvent(DWORD flags, IMFMediaEvent** event) {
    if (event == nullptr) return E_POINTER;
    *event = nullptr;
    if (HRESULT hr = faults::hit("IMFMediaEventGenerator::GetEvent")) return hr;
    std::unique_lock<std::mutex> hold(lock_);
    // The next event belongs to the pending request.
    if (pendingCallback_ != nullptr) return MF_E_MULTIPLE_SUBSCRIBERS;
    if ((flags & MF_EVENT_FLAG_NO_WAIT) == 0) ready_.wait(hold, [this] { return shutDown_ || !events_.empty(); });
    if (shutDown_) return MF_E_SHUTDOWN;
    if (events_.empty()) return MF_E_NO_EVENTS_AVAILABLE;
    *event = events_.front();
    events_.pop_front();
    return S_OK;
}

HRESULT EventQueue::queueEvent(MediaEventType type, REFGUID, HRESULT status, const PROPVARIANT*) {
    auto* made = new MediaEvent(type, status);
    Dispatch d;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!shutDown_) {
            events_.push_back(made);
            made = nullptr;
            d = takeDispatchLocked();
        }
    }
    if (made != nullptr) {
        made->Release();
        return MF_E_SHUTDOWN;
    }
    ready_.notify_one();
    run(d);
    return S_OK;
}

void EventQueue::shutdown() {
    std::deque<IMFMediaEvent*> dropped;
    IMFAsyncCallback* callback = nullptr;
    IUnknown* state = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        shutDown_ = true;
        dropped.swap(events_);
        std::swap(callback, callback_);
        std::swap(state, state_);
    }
    ready_.notify_all();
    for (IMFMediaEvent* event : dropped) event->Release();
    // The request ends now; its callback may still use what it holds.
    if (callback != nullptr) {
        Dispatch d{callback, new EventResult(state, nullptr)};
        d.result->SetStatus(MF_E_SHUTDOWN);
        run(d);
    } else if (state != nullptr) {
        state->Release();
    }
}

std::size_t EventQueue::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return events_.size();
}

}  // namespace platform::mf

#include "platform/linux/mf/mf_events.h"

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

EventQueue::~EventQueue() { shutdown(); }

HRESULT EventQueue::getEvent(DWORD flags, IMFMediaEvent** event) {
    if (event == nullptr) return E_POINTER;
    *event = nullptr;
    if (HRESULT hr = faults::hit("IMFMediaEventGenerator::GetEvent")) return hr;
    std::unique_lock<std::mutex> hold(lock_);
    if ((flags & MF_EVENT_FLAG_NO_WAIT) == 0) ready_.wait(hold, [this] { return shutDown_ || !events_.empty(); });
    if (shutDown_) return MF_E_SHUTDOWN;
    if (events_.empty()) return MF_E_NO_EVENTS_AVAILABLE;
    *event = events_.front();
    events_.pop_front();
    return S_OK;
}

HRESULT EventQueue::queueEvent(MediaEventType type, REFGUID, HRESULT status, const PROPVARIANT*) {
    auto* made = new MediaEvent(type, status);
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!shutDown_) {
            events_.push_back(made);
            made = nullptr;
        }
    }
    if (made != nullptr) {
        made->Release();
        return MF_E_SHUTDOWN;
    }
    ready_.notify_one();
    return S_OK;
}

void EventQueue::shutdown() {
    std::deque<IMFMediaEvent*> dropped;
    {
        std::lock_guard<std::mutex> hold(lock_);
        shutDown_ = true;
        dropped.swap(events_);
    }
    ready_.notify_all();
    for (IMFMediaEvent* event : dropped) event->Release();
}

std::size_t EventQueue::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return events_.size();
}

}  // namespace platform::mf

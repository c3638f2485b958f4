#include "encode/encoder_wake.h"

#include <atomic>

#include "encode/async_callback.h"
#include "platform/synchapi.h"

class EncoderWake::Callback final : public AsyncCallback {
public:
    // False when the signal cannot be made; the object is then useless.
    bool init() {
        arrivedSignal_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return arrivedSignal_ != nullptr;
    }

    // On the encoder's thread (or inside BeginGetEvent, or while the
    // encoder shuts down). EndGetEvent ends the request whatever its
    // status, so that the next one can be made; a failed one hands over
    // no event.
    HRESULT Invoke(IMFAsyncResult* result) override {
        IMFMediaEvent* event = nullptr;
        if (result == nullptr || FAILED(asked_->EndGetEvent(result, &event))) {
            if (event != nullptr) event->Release();
            event = nullptr;
        }
        arrived_ = event;
        // The generator is no longer used here. Its owner lets go of it
        // after the signal; one that has gone already left that to us.
        if (phase_.exchange(kCompleted) == kAbandoned) {
            letGoOfAsked();
            return S_OK;
        }
        SetEvent(arrivedSignal_);
        return S_OK;
    }

    // On the main thread before the request goes out: the generator is
    // held until the request has completed, so that the request never
    // reaches one that has gone, whoever else lets go of it meanwhile.
    void asking(IMFMediaEventGenerator* generator) {
        generator->AddRef();
        asked_ = generator;
        phase_ = kOut;
    }
    HANDLE signal() const { return arrivedSignal_; }
    // After the signal: the event that arrived, or null for a request
    // that ended in failure; the generator is let go of.
    IMFMediaEvent* takeArrived() {
        ResetEvent(arrivedSignal_);
        letGoOfAsked();
        IMFMediaEvent* event = arrived_;
        arrived_ = nullptr;
        return event;
    }
    // The owner goes. A request that has completed lets go of its
    // generator now; one still out does so when it completes.
    void abandon() {
        if (phase_.exchange(kAbandoned) == kCompleted) letGoOfAsked();
    }

private:
    ~Callback() override {
        if (arrived_ != nullptr) arrived_->Release();
        if (arrivedSignal_ != nullptr) CloseHandle(arrivedSignal_);
    }
    void letGoOfAsked() {
        IMFMediaEventGenerator* gone = asked_;
        asked_ = nullptr;
        if (gone != nullptr) gone->Release();
    }

    // Who lets go of the generator: the main thread after the request
    // completed, or Invoke when the owner went first.
    static constexpr int kOut = 0;
    static constexpr int kCompleted = 1;
    static constexpr int kAbandoned = 2;

    std::atomic<int> phase_{kCompleted};
    HANDLE arrivedSignal_ = nullptr;           // manual reset; set by Invoke
    IMFMediaEventGenerator* asked_ = nullptr;  // whose request is out, one reference
    IMFMediaEvent* arrived_ = nullptr;         // written by Invoke before the signal
};

EncoderWake::~EncoderWake() {
    if (callback_ == nullptr) return;
    callback_->abandon();
    callback_->Release();
}

bool EncoderWake::ask(IMFMediaEventGenerator* generator) {
    if (generator == nullptr) return false;
    if (requestOut_) return true;
    if (callback_ == nullptr) {
        auto* made = new Callback();
        if (!made->init()) {
            made->Release();
            return false;
        }
        callback_ = made;
    }
    callback_->asking(generator);
    if (FAILED(generator->BeginGetEvent(callback_, nullptr))) {
        callback_->takeArrived();  // lets go of the generator again
        return false;
    }
    requestOut_ = true;
    return true;
}

bool EncoderWake::poll(IMFMediaEventGenerator* generator, CP<IMFMediaEvent>& event) {
    event.reset();
    if (generator == nullptr || FAILED(generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()))) {
        event.reset();
        return false;
    }
    return static_cast<bool>(event);
}

bool EncoderWake::take(IMFMediaEventGenerator* generator, CP<IMFMediaEvent>& event) {
    event.reset();
    if (!ask(generator)) return poll(generator, event);
    if (WaitForSingleObject(callback_->signal(), 0) != WAIT_OBJECT_0) return false;
    requestOut_ = false;
    event.attach(callback_->takeArrived());
    if (!event) return poll(generator, event);
    return true;
}

bool EncoderWake::wait(IMFMediaEventGenerator* generator, DWORD milliseconds) {
    if (!ask(generator)) return false;
    const DWORD waited = WaitForSingleObject(callback_->signal(), milliseconds);
    return waited == WAIT_OBJECT_0 || waited == WAIT_TIMEOUT;
}

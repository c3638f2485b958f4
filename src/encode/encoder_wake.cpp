#include "encode/encoder_wake.h"

#include <atomic>

#include "platform/synchapi.h"

class EncoderWake::Callback final : public IMFAsyncCallback {
public:
    // False when the signal cannot be made; the object is then useless.
    bool init() {
        arrivedSignal_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return arrivedSignal_ != nullptr;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback) {
            *object = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }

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
        SetEvent(arrivedSignal_);
        return S_OK;
    }

    // Set on the main thread before the request goes out.
    void asking(IMFMediaEventGenerator* generator) { asked_ = generator; }
    HANDLE signal() const { return arrivedSignal_; }
    // After the signal: the event that arrived, or null for a request
    // that ended in failure.
    IMFMediaEvent* takeArrived() {
        ResetEvent(arrivedSignal_);
        IMFMediaEvent* event = arrived_;
        arrived_ = nullptr;
        return event;
    }

private:
    ~Callback() {
        if (arrived_ != nullptr) arrived_->Release();
        if (arrivedSignal_ != nullptr) CloseHandle(arrivedSignal_);
    }

    std::atomic<ULONG> references_{1};
    HANDLE arrivedSignal_ = nullptr;           // manual reset; set by Invoke
    IMFMediaEventGenerator* asked_ = nullptr;  // whose request is out
    IMFMediaEvent* arrived_ = nullptr;         // written by Invoke before the signal
};

EncoderWake::~EncoderWake() {
    if (callback_ != nullptr) callback_->Release();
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
    if (FAILED(generator->BeginGetEvent(callback_, nullptr))) return false;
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

#include "encode/encoder_wake.h"

EncoderWake::~EncoderWake() {
    if (arrived_ != nullptr) arrived_->Release();
    if (arrivedSignal_ != nullptr) CloseHandle(arrivedSignal_);
}

HRESULT EncoderWake::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback) {
        *object = static_cast<IMFAsyncCallback*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT EncoderWake::GetParameters(DWORD*, DWORD*) { return E_NOTIMPL; }

HRESULT EncoderWake::Invoke(IMFAsyncResult* result) {
    IMFMediaEvent* event = nullptr;
    if (result != nullptr && SUCCEEDED(result->GetStatus()) && FAILED(asked_->EndGetEvent(result, &event)))
        event = nullptr;
    arrived_ = event;
    SetEvent(arrivedSignal_);
    return S_OK;
}

bool EncoderWake::ask(IMFMediaEventGenerator* generator) {
    if (generator == nullptr) return false;
    if (requestOut_) return true;
    if (arrivedSignal_ == nullptr) arrivedSignal_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (arrivedSignal_ == nullptr) return false;
    asked_ = generator;
    if (FAILED(generator->BeginGetEvent(this, nullptr))) return false;
    requestOut_ = true;
    return true;
}

bool EncoderWake::take(IMFMediaEventGenerator* generator, CP<IMFMediaEvent>& event) {
    event.reset();
    if (!ask(generator)) return false;
    if (WaitForSingleObject(arrivedSignal_, 0) != WAIT_OBJECT_0) return false;
    ResetEvent(arrivedSignal_);
    requestOut_ = false;
    event.attach(arrived_);
    arrived_ = nullptr;
    return static_cast<bool>(event);
}

bool EncoderWake::wait(IMFMediaEventGenerator* generator, DWORD milliseconds) {
    if (!ask(generator)) return false;
    const DWORD waited = WaitForSingleObject(arrivedSignal_, milliseconds);
    return waited == WAIT_OBJECT_0 || waited == WAIT_TIMEOUT;
}

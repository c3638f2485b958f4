// Lets the streaming loop sleep until an asynchronous encoder has something
// for it (an output ready, a request for input) instead of polling its
// event queue. The encoder completes our request for its next event on a
// thread of its own; the event taken there reaches the main thread through
// an event object, whose signal orders the hand-over, so the two threads
// share nothing else and the program takes no lock.
#pragma once

#include "app/com_ptr.h"
#include "platform/mfobjects.h"
#include "platform/synchapi.h"

class EncoderWake final : public IMFAsyncCallback {
public:
    EncoderWake() = default;
    ~EncoderWake();
    EncoderWake(const EncoderWake&) = delete;
    EncoderWake& operator=(const EncoderWake&) = delete;

    // The next event of `generator` if it is at hand now; otherwise the
    // request for it stays out and false is returned.
    bool take(IMFMediaEventGenerator* generator, CP<IMFMediaEvent>& event);
    // Sleeps until `generator` has an event or `milliseconds` have passed.
    // False when it cannot wait at all (the request was refused), so the
    // caller has to poll instead.
    bool wait(IMFMediaEventGenerator* generator, DWORD milliseconds);

    // The Sender owns this object and destroys it only after its encoder,
    // so the references the encoder holds need no counting.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetParameters(DWORD* flags, DWORD* queue) override;
    // On the encoder's thread (or inside BeginGetEvent).
    HRESULT Invoke(IMFAsyncResult* result) override;

private:
    // Puts the request for the next event out unless one is out already.
    bool ask(IMFMediaEventGenerator* generator);

    HANDLE arrivedSignal_ = nullptr;               // manual reset; set by Invoke
    IMFMediaEventGenerator* asked_ = nullptr;      // whose request is out; set before it goes out
    bool requestOut_ = false;                      // main thread only
    IMFMediaEvent* arrived_ = nullptr;             // written by Invoke before the signal
};

// Lets the streaming loop sleep until an asynchronous encoder has something
// for it (an output ready, a request for input) instead of polling its
// event queue. The encoder completes our request for its next event on a
// thread of its own; the event taken there reaches the main thread through
// an event object, whose signal orders the hand-over, so the two threads
// share nothing else and the program takes no lock. Where a request cannot
// be made or ends in failure, the queue is polled instead: its events still
// reach the loop, only without waking it.
#pragma once

#include "app/com_ptr.h"
#include "platform/mfobjects.h"

class EncoderWake final {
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
    // Whether a request is out (the encoder holds our callback).
    bool requestOut() const { return requestOut_; }

    // The callback the encoder holds while our request is out. It has a
    // reference count of its own, so that a request completed after the
    // Sender has gone (or while it goes) reaches a live object.
    class Callback;

private:
    // Puts the request for the next event out unless one is out already.
    bool ask(IMFMediaEventGenerator* generator);
    // The next event by polling, without waiting.
    static bool poll(IMFMediaEventGenerator* generator, CP<IMFMediaEvent>& event);

    Callback* callback_ = nullptr;  // one reference, made with the first request
    bool requestOut_ = false;
};

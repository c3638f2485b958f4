// Serves an asynchronous encoder without ever waiting for it: takes every
// event it has queued, counts its requests for input and sends each output
// it announces. The request for the next event stays out, so the streaming
// loop can sleep until the encoder has one.
#include "app/sender.h"

void Sender::pump() {
    if (!encoderAsync) return;
    for (;;) {
        CP<IMFMediaEvent> event;
        if (!encoderWake.take(encoderEvents.get(), event)) return;
        MediaEventType type = MEUnknown;
        if (FAILED(event->GetType(&type))) continue;
        if (type == METransformNeedInput) {
            ++inputCredits;
            if (inputCredits > maxInputSlots) maxInputSlots = inputCredits;
        } else if (type == METransformHaveOutput) {
            // A lost tablet stops the loop; the remaining events wait for
            // the next call, and the streaming loop notices the departure.
            if (!drain()) return;
        }
    }
}

// Serves an asynchronous encoder without ever waiting for it: takes every
// queued event, counts its requests for input and sends each output it
// announces.
#include "app/sender.h"

void Sender::pump() {
    if (!encoderAsync) return;
    for (;;) {
        CP<IMFMediaEvent> event;
        if (FAILED(encoderEvents->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()))) return;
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

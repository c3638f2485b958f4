// Serves an asynchronous encoder without ever waiting for it: takes every
// event it has queued, counts its requests for input and sends each output
// it announces. The request for the next event stays out, so the streaming
// loop can sleep until the encoder has one.
#include "app/log.h"
#include "app/sender.h"

void Sender::pump() {
    if (!encoderAsync) return;
    for (;;) {
        CP<IMFMediaEvent> event;
        if (!encoderWake.take(encoderEvents.get(), event)) return;
        MediaEventType type = MEUnknown;
        if (FAILED(event->GetType(&type))) continue;
        HRESULT status = S_OK;
        if (FAILED(event->GetStatus(&status))) status = S_OK;
        if (type == MEError || FAILED(status)) {
            // Any component may report a serious error this way, and an
            // encoder that has done so asks for no input again: the tablet
            // would keep its last picture for ever. A device that went
            // away ends the connection; any other fault lets the launcher
            // try the next encoder.
            if (status == S_OK) status = E_FAIL;
            if (!deviceRemoved(status)) {
                logf("the video encoder reported an error (0x%08lx)", statusText(status));
                encoderFailed = true;
            }
            return;
        }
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

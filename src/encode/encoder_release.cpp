#include "encode/encoder_release.h"

#include "app/com_ptr.h"
#include "app/sender.h"

bool retireCandidate(IMFActivate* activate, IMFTransform* transform) {
    if (transform != nullptr) {
        CP<IMFShutdown> shutdown;
        if (SUCCEEDED(transform->QueryInterface(IID_IMFShutdown, shutdown.putVoid())) && shutdown) shutdown->Shutdown();
    }
    if (activate != nullptr) activate->ShutdownObject();
    return false;
}

void Sender::releaseEncoder() {
    retireCandidate(encoderActivate.get(), encoder.get());
    encoderEvents.reset();
    encoder.reset();
    encoderActivate.reset();
}

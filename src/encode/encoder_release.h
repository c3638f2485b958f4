// Letting go of Media Foundation encoders in the order Microsoft documents:
// the creator of an asynchronous transform calls IMFShutdown::Shutdown
// before releasing it (which also ends a request for its next event that
// is still out), and IMFActivate::ShutdownObject follows once the activated
// object is no longer used.
#pragma once

#include "platform/mfobjects.h"

// Shuts `transform` down where it is asynchronous (a synchronous one has
// no IMFShutdown), then its activation object; false, so that a candidate
// that failed its set-up can be rejected with it.
bool retireCandidate(IMFActivate* activate, IMFTransform* transform);

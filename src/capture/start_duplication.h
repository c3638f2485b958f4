// Starting the desktop duplication of the chosen output on the device of
// its adapter, at start-up.
#pragma once

#include "platform/dxgi.h"

class Sender;

// Calls DuplicateOutput until it succeeds or about ten seconds have passed,
// and returns the last status. A refusal that waiting cannot end comes back
// at once: DXGI_ERROR_UNSUPPORTED (this adapter cannot duplicate the output,
// as on the discrete GPU of a laptop with two) and a removed or reset
// device. A refusal with a cause the person can end is named once, in
// words, while the program waits; a stop request ends the wait.
HRESULT duplicateWithRetries(Sender& sender);

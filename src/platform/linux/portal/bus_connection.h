// What the portal session and mutter's virtual monitor both need of the
// session bus.
#pragma once

#include <gio/gio.h>

#include <string>

namespace platform::portal {

// A session-bus connection of our own, not the process-wide shared one, so
// that its signals are ours alone and it ends with its owner (for mutter, the
// sign to remove a virtual monitor). Null on failure, with `error` set.
GDBusConnection* openPrivateSessionBus(GError** error);

// The message of `error`, freed here, as text for one log line: its control
// characters are escaped, since a bus error may quote whatever a peer sent.
// "no answer" for no error.
std::string takeErrorText(GError* error);

}  // namespace platform::portal

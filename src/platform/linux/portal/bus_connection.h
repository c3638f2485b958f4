// What the portal session and mutter's virtual monitor both need of the
// session bus.
#pragma once

#include <gio/gio.h>

#include <functional>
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

// A signal handler that sets the bool `data` points to: the sign that a
// session was closed.
void setFlagOnSignal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void* data);

// Subscribes `handler` to signal `member` of `interface` at `path` from
// `sender` (null: anyone) on `bus`, delivered in `context`: GIO calls a
// subscription's handler in the context that was the thread's default when
// it was made, and ours are iterated by the calls that wait for them.
guint subscribeInContext(GDBusConnection* bus, GMainContext* context, const char* sender, const char* interface,
                         const char* member, const char* path, GDBusSignalCallback handler, void* data);

// Handles what `context` has at hand, without waiting.
void handlePending(GMainContext* context);

// Handles `context`'s events until `done` holds or `waitMs` have passed.
void handleUntil(GMainContext* context, int waitMs, const std::function<bool()>& done);

}  // namespace platform::portal

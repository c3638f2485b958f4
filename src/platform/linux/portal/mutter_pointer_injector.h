// The tablet's pointer on mutter's virtual monitor: the remote-desktop
// session (org.gnome.Mutter.RemoteDesktop) that the monitor's screen cast is
// linked to takes absolute motion on the monitor's stream, buttons and the
// axis. mutter asks nobody before it takes them: the session is this
// process's own, on its own bus connection.
#pragma once

#include <memory>
#include <string>

#include "platform/pointer_injection.h"

typedef struct _GDBusConnection GDBusConnection;

namespace platform::portal {

// An injector on remote-desktop session `session` whose positions are those
// of stream `stream` (the virtual monitor's corner is the desktop's origin
// to the capture). Holds its own reference on `bus`; once the bus is closed
// (the monitor stopped), flush() says so.
std::unique_ptr<PointerInjector> makeMutterPointerInjector(GDBusConnection* bus, const std::string& session,
                                                           const std::string& stream);

}  // namespace platform::portal

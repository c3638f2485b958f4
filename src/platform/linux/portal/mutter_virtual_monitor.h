// The tablet's monitor on GNOME: mutter's own screen-cast service on the
// session bus (org.gnome.Mutter.ScreenCast; the desktop portal offers no
// virtual source there) records a virtual monitor that is part of the
// desktop ("is-platform"), with the pointer drawn into its frames.
// mutter adds the monitor when a PipeWire consumer connects to the stream,
// at the size the consumer asks for, and removes it when the session stops
// or this process's bus connection closes, however the process ends.
// The screen cast is linked to a remote-desktop session of mutter's, through
// which the tablet's pointer reaches the monitor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/portal/stream_session.h"
#include "platform/pointer_injection.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;

namespace platform::portal {

class MutterVirtualMonitor final : public StreamSession {
public:
    MutterVirtualMonitor() = default;
    ~MutterVirtualMonitor() override;
    MutterVirtualMonitor(const MutterVirtualMonitor&) = delete;
    MutterVirtualMonitor& operator=(const MutterVirtualMonitor&) = delete;

    // Makes the session and its virtual stream, starts it and waits for its
    // PipeWire node; false with the reason, for instance when the
    // compositor is not mutter.
    bool start(std::string& reason);
    // Stops the session: the monitor goes.
    void stop();

    std::uint32_t node() const { return node_; }
    bool readBusAndSeeClosed() override;
    // The tablet's pointer on this monitor, through the remote-desktop
    // session its screen cast is linked to; null with why when mutter gave
    // no such session.
    std::unique_ptr<PointerInjector> pointerInjector(std::string& reason);

private:
    // Makes a remote-desktop session for the screen cast to be linked to;
    // its id, or empty (and noInput_ says why) when mutter has none.
    std::string startRemoteDesktop();

    GDBusConnection* bus_ = nullptr;
    GMainContext* context_ = nullptr;
    std::string sessionPath_;
    std::string remotePath_;  // the remote-desktop session, empty without one
    std::string streamPath_;
    std::string noInput_;
    unsigned closedSignal_ = 0;
    unsigned nodeSignal_ = 0;
    std::uint32_t node_ = 0;  // set by the stream's signal
    bool closed_ = false;
};

}  // namespace platform::portal

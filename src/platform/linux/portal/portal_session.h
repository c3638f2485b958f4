// A screen-sharing session of the desktop portal
// (org.freedesktop.portal.ScreenCast) on the session bus: CreateSession,
// SelectSources for one monitor, Start (the portal's sharing dialog, unless
// a restore token lets it share the same monitor again without asking) and
// OpenPipeWireRemote. The portal answers each step with a Response signal
// on a request object; the session waits for it on a main context of its
// own, so nothing else in the process is dispatched meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GVariant GVariant;

namespace platform::portal {

// One shared monitor: the PipeWire node that carries it and where it lies.
struct Stream {
    std::uint32_t node = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Shares one monitor. `token` is the restore token of an earlier
    // session, or empty; on success it holds the token for the next start.
    // On failure `failure` says why in one line.
    bool start(std::string& token, std::string& failure);
    // The PipeWire connection for the session's streams (a new descriptor
    // the caller owns), or -1.
    int openPipeWire();

    const std::vector<Stream>& streams() const { return streams_; }
    // The pointer comes as metadata beside the frames (not drawn into them).
    bool pointerAsMetadata() const { return pointerAsMetadata_; }
    // Handles what the bus has brought; true once the portal has closed the
    // session (GNOME does when the monitor's size changes).
    bool closed();

    // The portal's answer to a request; public for the signal handlers.
    struct Answer {
        bool arrived = false;
        std::uint32_t response = 2;
        GVariant* results = nullptr;
    };

private:
    bool call(const char* method, GVariant* parameters, const std::string& token, Answer& answer,
              std::string& failure, int timeoutMs);
    void close();

    GDBusConnection* bus_ = nullptr;
    GMainContext* context_ = nullptr;
    std::string sessionPath_;
    unsigned closedSignal_ = 0;
    bool closed_ = false;
    bool pointerAsMetadata_ = false;
    std::vector<Stream> streams_;
    unsigned tokenCount_ = 0;
};

}  // namespace platform::portal

// A screen-sharing session of the desktop portal
// (org.freedesktop.portal.ScreenCast) on the session bus: CreateSession,
// SelectSources for one monitor, Start (the portal's sharing dialog, unless
// a restore token lets it share the same monitor again without asking) and
// OpenPipeWireRemote. The portal answers each step with a Response signal
// on a request object; the session waits for it on a main context of its
// own, so nothing else in the process is dispatched meanwhile. The answer
// to Start can take as long as the person at the dialog does, so it may be
// waited for in several short turns while the request stays open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/portal/stream_session.h"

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

class Session final : public StreamSession {
public:
    Session() = default;
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The longest the portal's answer to Start is waited for in all.
    static constexpr int kDialogMs = 300'000;

    enum class Progress { started, waiting, failed };
    // Asks the portal to share one monitor. `token` is the restore token of
    // an earlier session, or empty. Waits at most `waitMs` for the answer to
    // Start; `waiting` means it has not come yet and awaitStart goes on
    // waiting. On failure `failure` says why in one line.
    Progress start(const std::string& token, int waitMs, std::string& failure);
    Progress awaitStart(int waitMs, std::string& failure);
    // The start failed where the portal weighs the restore token
    // (SelectSources, or Start refused for a reason other than the person's
    // cancel): a start without the token may well succeed.
    bool refusedToken() const { return refusedToken_; }
    // The token the portal handed out with the shared monitor (empty when
    // it gave none), for the next start.
    const std::string& restoreToken() const { return restoreToken_; }
    // The PipeWire connection for the session's streams (a new descriptor
    // the caller owns), or -1.
    int openPipeWire();

    const std::vector<Stream>& streams() const { return streams_; }
    // The pointer comes as metadata beside the frames (not drawn into them).
    bool pointerAsMetadata() const { return pointerAsMetadata_; }
    // Handles the events the bus has brought (the portal's Closed signal
    // among them), then tells whether the portal has closed the session
    // (GNOME does when the monitor's size changes), the portal or its back
    // end has left the bus (it ended, or was killed), or the bus is gone.
    bool readBusAndSeeClosed() override;

    // The portal's answer to a request; public for the signal handlers.
    struct Answer {
        bool arrived = false;
        std::uint32_t response = 2;
        GVariant* results = nullptr;
        unsigned subscription = 0;
    };

private:
    // Start's steps, in order; each false leaves `failure` set.
    // The session's own bus and main context, and what the portal offers.
    bool connect(std::uint32_t& cursorModes, std::string& failure);
    bool createSession(std::string& failure);
    bool selectSources(const std::string& token, std::uint32_t cursorModes, std::string& failure);
    // Sends Start without waiting for its answer (awaitStart does).
    bool askToStart(std::string& failure);
    // A request token not used before in this process.
    std::string nextToken();
    bool ask(const char* method, GVariant* parameters, const std::string& token, Answer& answer, std::string& failure);
    void wait(const Answer& answer, int waitMs);
    bool finish(const char* method, Answer& answer, std::string& failure);
    bool call(const char* method, GVariant* parameters, const std::string& token, Answer& answer, std::string& failure);
    void takeStreams(GVariant* results);
    void close();

    GDBusConnection* bus_ = nullptr;
    GMainContext* context_ = nullptr;
    std::string sessionPath_;
    unsigned closedSignal_ = 0;
    unsigned ownersSignal_ = 0;  // a portal service leaving the bus
    bool closed_ = false;
    bool pointerAsMetadata_ = false;
    std::vector<Stream> streams_;
    std::string restoreToken_;
    bool withToken_ = false;  // started with a restore token
    bool refusedToken_ = false;
    Answer started_;  // the answer to Start, awaited across calls
    std::int64_t startDeadlineUs_ = 0;
    unsigned tokenCount_ = 0;
};

}  // namespace platform::portal

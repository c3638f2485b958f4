// The HTTP side of the listener: connections admitted from the forwarder
// each send one request, which is answered (the page, the icon's 404, a
// 400 for a bad request) and the connection closed, until one asks for the
// stream's WebSocket. Several connections may be waiting for their request
// at once, since a browser opens some ahead of need and sends nothing on
// them for a while: each is read as its bytes come, and none holds up the
// others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/listener.h"
#include "platform/winsock.h"

class WebDoor {
public:
    WebDoor() = default;
    ~WebDoor();
    WebDoor(const WebDoor&) = delete;
    WebDoor& operator=(const WebDoor&) = delete;

    enum class Outcome {
        Nothing,       // whatever came was answered, or nothing came
        Stream,        // a connection became the stream's WebSocket
        AcceptFailed,  // the listener failed (or was shut down to stop)
    };

    // Waits at most `waitMs` for a connection on either listener of `port`
    // or bytes of one that waits, and serves what came. With `streaming` a
    // request for the stream is answered 503; otherwise it is upgraded and
    // left in `stream`.
    Outcome serve(const TabletPort& port, int portNumber, unsigned waitMs, bool streaming, SOCKET& stream);

    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Waiting {
        SOCKET socket = INVALID_SOCKET;
        std::string bytes;
        std::int64_t sinceMs = 0;
    };
    // Reads what `w` sent; true when it is done with (answered or gone).
    bool read(Waiting& w, bool streaming, SOCKET& stream, bool& upgraded);

    std::vector<Waiting> waiting_;
};

// Sends `response` on `s` and closes it, reading what the peer still sends
// for a moment so that the close does not reset the connection before the
// peer has read the answer.
void answerAndClose(SOCKET s, const std::string& response);

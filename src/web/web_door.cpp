#include "web/web_door.h"

#include "app/log.h"
#include "link/listener.h"
#include "link/tablet_socket.h"
#include "web/http_request.h"
#include "web/web_answer.h"

namespace {

// Connections that wait for their request at once; one more closes the
// one that has waited longest.
constexpr std::size_t kMaxWaiting = 8;
// A connection that has sent no whole request by then is closed without a
// word: a browser's spare connection, or a client that has gone quiet.
constexpr std::int64_t kRequestWaitMs = 10'000;
// How long a closing connection is read from before it is closed anyway.
constexpr long kLingerUs = 200'000;

bool readable(SOCKET s, long waitUs) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(s, &readSet);
    timeval limit{waitUs / 1'000'000, waitUs % 1'000'000};
    return select(0, &readSet, nullptr, nullptr, &limit) > 0;
}

}  // namespace

void answerAndClose(SOCKET s, const std::string& response) {
    if (sendAll(s, reinterpret_cast<const unsigned char*>(response.data()), response.size())) {
        // Unread bytes at the close would make the system reset the
        // connection, and a reset can throw away the answer before the
        // peer reads it: so the peer is told the answer is complete and
        // what it still sends is read until it closes.
        shutdown(s, SD_SEND);
        const std::int64_t until = nowUs() + kLingerUs;
        char sink[4096];
        for (std::int64_t now = nowUs(); now < until; now = nowUs()) {
            if (!readable(s, static_cast<long>(until - now))) break;
            if (recv(s, sink, static_cast<int>(sizeof(sink)), 0) <= 0) break;
        }
    }
    closesocket(s);
}

WebDoor::~WebDoor() {
    for (Waiting& w : waiting_) closesocket(w.socket);
}

bool WebDoor::read(Waiting& w, bool streaming, SOCKET& stream, bool& upgraded) {
    char buffer[kMaxRequestHead];
    const std::size_t room = kMaxRequestHead - w.bytes.size();
    const int n = recv(w.socket, buffer, static_cast<int>(room < sizeof(buffer) ? room : sizeof(buffer)), 0);
    if (n <= 0) {
        closesocket(w.socket);
        return true;
    }
    w.bytes.append(buffer, static_cast<std::size_t>(n));

    HttpRequest request;
    const HeadResult head = parseRequestHead(w.bytes, request);
    if (head.state == HeadState::Incomplete) return false;
    if (head.state == HeadState::Bad) {
        logf("bad request on the web port: %s", head.why);
        answerAndClose(w.socket, badRequestResponse());
        return true;
    }
    WebAnswer answer = answerFor(request);
    if (answer.kind == WebAnswer::Stream && streaming) {
        logf("refused a second stream: a tablet is being served");
        answerAndClose(w.socket, busyResponse());
        return true;
    }
    if (answer.why != nullptr) {
        logf("%s on the web port: %s", answer.kind == WebAnswer::Bad ? "bad request" : "refused a request", answer.why);
    }
    if (answer.kind != WebAnswer::Stream) {
        if (answer.kind == WebAnswer::Page) logf("served the page");
        answerAndClose(w.socket, responseFor(answer));
        return true;
    }
    // The page sends nothing before the answer to its handshake, so bytes
    // after the head are a client that does not wait: not this page.
    if (head.length != w.bytes.size()) {
        logf("bad request on the web port: bytes after a WebSocket handshake");
        answerAndClose(w.socket, badRequestResponse());
        return true;
    }
    const std::string response = responseFor(answer);
    if (!sendAll(w.socket, reinterpret_cast<const unsigned char*>(response.data()), response.size())) {
        closesocket(w.socket);
        return true;
    }
    stream = w.socket;
    upgraded = true;
    return true;
}

WebDoor::Outcome WebDoor::serve(const TabletPort& port, int portNumber, unsigned waitMs, bool streaming,
                                SOCKET& stream) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(port.v4, &readSet);
    if (port.v6 != INVALID_SOCKET) FD_SET(port.v6, &readSet);
    for (const Waiting& w : waiting_) FD_SET(w.socket, &readSet);
    timeval limit{static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000};
    const int ready = select(0, &readSet, nullptr, nullptr, &limit);
    if (ready < 0) return Outcome::AcceptFailed;

    Outcome outcome = Outcome::Nothing;
    const std::int64_t now = nowMs();
    for (std::size_t i = 0; i < waiting_.size();) {
        Waiting& w = waiting_[i];
        bool done = false;
        bool upgraded = false;
        if (outcome != Outcome::Stream && FD_ISSET(w.socket, &readSet)) {
            done = read(w, streaming, stream, upgraded);
        } else if (now - w.sinceMs > kRequestWaitMs) {
            closesocket(w.socket);
            done = true;
        }
        if (upgraded) outcome = Outcome::Stream;
        if (done) {
            waiting_.erase(waiting_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }

    for (SOCKET listener : {port.v4, port.v6}) {
        if (listener == INVALID_SOCKET || !FD_ISSET(listener, &readSet)) continue;
        SOCKET peer = INVALID_SOCKET;
        const Arrival arrival = acceptForwarded(listener, portNumber, peer);
        if (arrival == Arrival::AcceptFailed) return outcome == Outcome::Stream ? outcome : Outcome::AcceptFailed;
        if (arrival != Arrival::Admitted) continue;
        if (waiting_.size() >= kMaxWaiting) {
            closesocket(waiting_.front().socket);
            waiting_.erase(waiting_.begin());
        }
        waiting_.push_back(Waiting{peer, {}, nowMs()});
    }
    return outcome;
}

#include "web/web_stream.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/log.h"
#include "app/sender.h"
#include "app/stop_request.h"
#include "input/tablet_input.h"
#include "link/listener.h"
#include "link/picture_unit.h"
#include "link/tablet_socket.h"

namespace {

// The wait in select between looks at the stop request.
constexpr unsigned kDoorWaitMs = 250;
// What one departure check reads at most: a ping is answered within a
// pass of the loop even when the page sends much else.
constexpr int kReadPiece = 4096;

bool sendFrame(SOCKET s, const std::vector<unsigned char>& frame) { return sendAll(s, frame.data(), frame.size()); }

// The page's clock probe, "clock N", is answered "clock N MICROSECONDS"
// with the clock the capture times are on, so that the page can tell how
// long after the capture it shows a picture. Anything else the page sends
// is dropped, as the raw link drops the tablet's bytes.
void answerMessage(SOCKET s, const ws::Event& event) {
    if (event.opcode != ws::kText) return;
    const std::string text(event.payload.begin(), event.payload.end());
    if (text.size() > 32 || text.compare(0, 6, "clock ") != 0) return;
    const std::string id = text.substr(6);
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return;
    const std::string reply = "clock " + id + " " + std::to_string(nowUs());
    sendFrame(s, ws::frame(ws::kText, reinterpret_cast<const unsigned char*>(reply.data()), reply.size()));
}

// The page says "shown" for each picture it is done with, drawn or passed
// over.
bool isShownNote(const ws::Event& event) {
    static const char kShown[] = "shown";
    return event.opcode == ws::kText && event.payload.size() == sizeof(kShown) - 1 &&
           std::equal(event.payload.begin(), event.payload.end(), kShown);
}

}  // namespace

bool acceptWebTablet(Sender& sender, TabletPort& tabletPort) {
    // A stop request shuts the listeners down: the wait fails.
    interruptOnStop(tabletPort.v4, tabletPort.v6);
    startTabletInput(sender);
    for (;;) {
        SOCKET stream = INVALID_SOCKET;
        const WebDoor::Outcome outcome =
            stopRequested() ? WebDoor::Outcome::AcceptFailed
                            : sender.webStream.door.serve(tabletPort, sender.options.port, kDoorWaitMs, false, stream);
        if (outcome == WebDoor::Outcome::AcceptFailed) {
            closePort(tabletPort);
            return false;
        }
        if (outcome == WebDoor::Outcome::Stream) {
            sender.peerSocket = stream;
            sender.tabletProtocol = &sender.webStream.protocol;
            prepareTabletSocket(sender.peerSocket);
            logf("tablet connected");
            return true;
        }
    }
}

void serveWhileStreaming(Sender& sender) {
    SOCKET none = INVALID_SOCKET;
    // A failed accept (the listeners shut down by a stop request) needs
    // nothing here: the loop sees the stop itself.
    sender.webStream.door.serve(sender.tabletPort, sender.options.port, 0, true, none);
}

namespace {

// Reads what the page has sent (there is something to read) and answers
// it; true once the connection has ended.
bool takeFromPage(Sender& sender) {
    unsigned char bytes[kReadPiece];
    const int n = recv(sender.peerSocket, reinterpret_cast<char*>(bytes), kReadPiece, 0);
    if (n <= 0) return true;

    std::size_t at = 0;
    const std::size_t size = static_cast<std::size_t>(n);
    while (at < size) {
        ws::Event event;
        at += sender.webStream.reader.take(bytes + at, size - at, event);
        switch (event.kind) {
            case ws::Event::None:
            case ws::Event::Pong: break;
            case ws::Event::Message:
                if (isShownNote(event)) {
                    if (sender.webStream.picturesUnshown > 0) --sender.webStream.picturesUnshown;
                } else if (event.opcode == ws::kBinary) {
                    takeTabletMessage(sender, event.payload.data(), event.payload.size());
                } else {
                    answerMessage(sender.peerSocket, event);
                }
                break;
            case ws::Event::Ping:
                sendFrame(sender.peerSocket, ws::frame(ws::kPong, event.payload.data(), event.payload.size()));
                break;
            case ws::Event::Close: {
                // The close is answered with the page's own code, as the
                // protocol asks; the connection ends with it.
                const std::size_t codeBytes = event.payload.empty() ? 0 : 2;
                sendFrame(sender.peerSocket, ws::frame(ws::kClose, event.payload.data(), codeBytes));
                return true;
            }
            case ws::Event::Fail:
                logf("closed the tablet's WebSocket (code %u): %s", static_cast<unsigned>(event.code), event.why);
                sendFrame(sender.peerSocket, ws::closeFrame(event.code));
                return true;
        }
    }
    return false;
}

bool readableWithin(SOCKET s, std::int64_t waitUs) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(s, &readSet);
    timeval limit{static_cast<long>(waitUs / 1'000'000), static_cast<long>(waitUs % 1'000'000)};
    return select(0, &readSet, nullptr, nullptr, &limit) > 0;
}

}  // namespace

bool webPeerGone(Sender& sender) {
    tickTabletInput(sender);
    if (!readableWithin(sender.peerSocket, 0)) return false;
    return takeFromPage(sender);
}

bool pageCaughtUp(Sender& sender) {
    const std::int64_t until = nowUs() + static_cast<std::int64_t>(kTabletSilenceMs) * 1000;
    while (sender.webStream.picturesUnshown >= kPicturesAhead) {
        const std::int64_t left = until - nowUs();
        if (left <= 0 || !readableWithin(sender.peerSocket, left) || takeFromPage(sender)) {
            // Given up, as a connection whose send failed is: the departure
            // check then sees it closed.
            shutdown(sender.peerSocket, SD_BOTH);
            return false;
        }
    }
    return true;
}

static_assert(ws::kMaxServerHeader <= PictureUnit::kHeadroom, "a picture unit keeps room for the frame's header");

std::size_t WebProtocol::unitHeader(std::size_t size, unsigned char* header) {
    return ws::writeHeader(ws::kBinary, size, header);
}

bool WebProtocol::readyForPicture(Sender& sender) { return pageCaughtUp(sender); }

void WebProtocol::pictureSent(Sender& sender) { ++sender.webStream.picturesUnshown; }

bool WebProtocol::peerGone(Sender& sender) { return webPeerGone(sender); }

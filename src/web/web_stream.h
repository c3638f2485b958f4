// The stream over the page's WebSocket: how the tablet's browser becomes
// the tablet, and what the page's frames make the program do while it is
// streamed to.
#pragma once

#include "link/listener.h"
#include "link/tablet_protocol.h"
#include "platform/winsock.h"
#include "web/web_door.h"
#include "web/ws_frame.h"

class Sender;

// The WebSocket as the protocol over the tablet's link: each picture unit
// one binary message, sent once the page has caught up; the departure
// check reads and answers what the page sends.
class WebProtocol : public TabletProtocol {
public:
    std::size_t unitHeader(std::size_t size, unsigned char* header) override;
    bool readyForPicture(Sender& sender) override;
    void pictureSent(Sender& sender) override;
    bool peerGone(Sender& sender) override;
};

// What the WebSocket keeps between passes of the streaming loop.
struct WebStream {
    ws::FrameReader reader;
    WebDoor door;
    WebProtocol protocol;
    // Pictures sent that the page has not said it is done with.
    int picturesUnshown = 0;
};

// Pictures that may be on their way to the page or in its decoder. The
// link to the page ends at its decoder, not at its socket: a browser takes
// every message at once, whatever its decoder can do, so a tablet that
// decodes slower than the stream would see the delay grow without end.
// With a window of pictures the send waits for the page as it waits for a
// slow raw link, and the adaptation sees it the same way.
constexpr int kPicturesAhead = 3;

// Serves HTTP requests from the forwarder on either address of
// `tabletPort` until one opens the stream's WebSocket, which becomes
// `sender.peerSocket`, with the WebSocket as its protocol. False when waiting or accepting fails (a stop
// request ends the wait that way); the port is closed then.
bool acceptWebTablet(Sender& sender, TabletPort& tabletPort);

// While the tablet is served, on the port it still holds: answers whatever
// requests have come, without waiting, so that a reload of the page (which
// asks for the page before the old one lets go of its stream) and a second
// tab get an answer; a second stream gets a 503.
void serveWhileStreaming(Sender& sender);

// Before a picture is sent: waits until the page has fewer than
// kPicturesAhead pictures, answering what it sends meanwhile. False (the
// connection shut down) when the page goes, breaks the protocol, or shows
// nothing for the silent tablet's bound.
bool pageCaughtUp(Sender& sender);

// The departure check over the WebSocket: reads what the page sent,
// answers a ping, a clock probe and a close, and is true once the
// connection has ended (closed by the page, broken, or closed by us for a
// frame that breaks the protocol, with its line logged).
bool webPeerGone(Sender& sender);

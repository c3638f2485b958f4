// What a protocol over the tablet's connection adds to the raw link. The
// raw link sends each picture unit as it is and reads nothing the tablet
// says; a protocol above it (the page's WebSocket) frames each unit, may
// hold a picture back until the tablet has caught up, and reads what the
// tablet sends. The link asks through this seam and knows nothing of the
// protocols above it.
#pragma once

#include <cstddef>

class Sender;

class TabletProtocol {
public:
    virtual ~TabletProtocol() = default;
    // Writes the header that goes in front of a unit of `size` bytes into
    // `header` (room for PictureUnit::kHeadroom bytes); its length.
    virtual std::size_t unitHeader(std::size_t size, unsigned char* header) = 0;
    // Before a unit is sent, and inside the time the send is measured by;
    // false when the connection is to end instead.
    virtual bool readyForPicture(Sender& sender) = 0;
    virtual void pictureSent(Sender& sender) = 0;
    // The departure check, in place of the raw link's.
    virtual bool peerGone(Sender& sender) = 0;
};

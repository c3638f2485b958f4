#include "app/log.h"
#include "app/sender.h"
#include "link/tablet_protocol.h"
#include "link/tablet_socket.h"

namespace {

// Microseconds on the performance counter's time line, the clock the
// receiver compares with its own.
std::uint64_t captureTimeUs(std::int64_t lastUpdateTime) {
    const std::int64_t ticks = lastUpdateTime != 0 ? lastUpdateTime : counterTicks();
    return static_cast<std::uint64_t>(ticksToUnits(ticks, counterFrequency(), 1'000'000));
}

}  // namespace

bool Sender::sendPicture(const unsigned char* data, unsigned long size) {
    // A picture that waited inside the encoder carries its own update's time.
    const std::int64_t captured = sendingCaptureTime != 0 ? sendingCaptureTime : lastUpdateTime;
    pictureUnit.assemble(data, size, sequenceHeader, captureTimeUs(captured));
    // A protocol over the link frames each unit (over the page's WebSocket
    // each is one binary message).
    if (tabletProtocol != nullptr) {
        unsigned char header[PictureUnit::kHeadroom];
        pictureUnit.prefix(header, tabletProtocol->unitHeader(pictureUnit.size(), header));
    }
    // Counted before sending, so a unit whose send fails still shows in the
    // statistics.
    statPictures += 1;
    statBytes += pictureUnit.size();

    // The time to hand the whole unit to the system is the link's speed:
    // on a slow link the blocking send waits.
    const std::int64_t start = nowUs();
    // Over the WebSocket the link ends at the page's decoder, so the wait
    // for the page to catch up is part of the send.
    const bool sent = (tabletProtocol == nullptr || tabletProtocol->readyForPicture(*this)) &&
                      sendAll(peerSocket, pictureUnit.data(), pictureUnit.size());
    if (sent && tabletProtocol != nullptr) tabletProtocol->pictureSent(*this);
    const std::int64_t took = nowUs() - start;
    linkSendUsTotal += static_cast<std::uint64_t>(took > 0 ? took : 0);
    linkSendCount += 1;
    return sent;
}

#include "link/tablet_socket.h"

namespace {

// The system grows the send buffer of a loopback connection to megabytes,
// into which send returns at once: a tablet slower than the stream then
// sees seconds of pictures pile up before any send takes long enough for
// the adaptation to notice, and the delay it sees grows without end. With a
// queue this short a send waits as soon as the tablet falls behind, and
// what waits for the tablet is a few pictures of a desktop (Linux doubles
// the figure asked for, for its bookkeeping). A queue this short stalls on
// the tablet's delayed acknowledgements unless small pieces leave at once,
// which TCP_NODELAY (set at admission) makes so.
constexpr int kSendBufferBytes = 8 * 1024;

// Whether the tablet makes room in the queue within kTabletSilenceMs.
bool roomWithin(SOCKET s) {
    fd_set writeSet;
    FD_ZERO(&writeSet);
    FD_SET(s, &writeSet);
    timeval limit{static_cast<long>(kTabletSilenceMs / 1000), static_cast<long>(kTabletSilenceMs % 1000) * 1000};
    return select(0, nullptr, &writeSet, nullptr, &limit) > 0;
}

}  // namespace

void limitSendQueue(SOCKET s) {
    const int bufferBytes = kSendBufferBytes;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bufferBytes), sizeof(bufferBytes));
    // Should a send still wait for more room than there is, it gives up
    // after the same silence.
    const DWORD timeoutMs = kTabletSilenceMs;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof(timeoutMs));
}

// A connection whose send failed is shut down: a tablet given up on stays
// given up, so later sends fail at once instead of waiting again, and the
// departure check sees the connection closed, also where a failed send is
// left for it to notice (the output of an asynchronous encoder).
bool sendAll(SOCKET s, const unsigned char* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const std::size_t left = size - sent;
        const int piece = static_cast<int>(left < kSendPieceBytes ? left : kSendPieceBytes);
        const int n = roomWithin(s) ? send(s, reinterpret_cast<const char*>(data + sent), piece, 0) : 0;
        if (n <= 0) {
            shutdown(s, SD_BOTH);
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

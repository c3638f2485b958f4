// How pictures leave for the tablet: a short queue on the admitted
// connection, so that the time a send takes is the time the tablet takes,
// and a bound on how long a tablet may take nothing.
#pragma once

#include <cstddef>

#include "platform/winsock.h"

// A tablet that takes no byte for this long while a picture waits for it
// is gone.
constexpr unsigned long kTabletSilenceMs = 5000;

// Each send passes at most this much, which the queue takes at once once
// the socket reports room (on Linux: a third of the buffer free), so the
// waiting is done in select with the silence bound rather than in send.
constexpr std::size_t kSendPieceBytes = 4 * 1024;

// Shortens the connection's send queue to a few pictures' worth and bounds
// each send call by kTabletSilenceMs. Failures are ignored: the connection
// then works as before, only with the system's queue.
void limitSendQueue(SOCKET s);

// Writes all of `data` to `s`; false when a send fails or the tablet took
// nothing for kTabletSilenceMs. A tablet that goes on taking bytes is
// waited for however long the whole takes.
bool sendAll(SOCKET s, const unsigned char* data, std::size_t size);

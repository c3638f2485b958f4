// SIGINT and SIGTERM as a request to stop: the process ends the way a tablet
// that leaves ends it, so that what it made (a virtual monitor, the tablet's
// connection) is taken down in order and the launcher sees exit code 0.
#pragma once

#include "platform/winsock.h"

// From now on SIGINT and SIGTERM only set the request.
void watchStopRequests();
// Whether one of them came.
bool stopRequested();
// The listeners whose wait a request ends (they are shut down, so that the
// wait and accept fail), INVALID_SOCKET for none. Set before the first wait
// and taken back before the listeners are closed, so that a request never
// reaches a socket that took one's number.
void interruptOnStop(SOCKET first, SOCKET second = INVALID_SOCKET);

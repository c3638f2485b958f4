// SIGINT and SIGTERM as a request to stop: the process ends the way a tablet
// that leaves ends it, so that what it made (a virtual monitor, the tablet's
// connection) is taken down in order and the launcher sees exit code 0.
#pragma once

#include "platform/winsock.h"

// From now on SIGINT and SIGTERM only set the request.
void watchStopRequests();
// Whether one of them came.
bool stopRequested();
// The listener whose wait a request ends (it is shut down, so that accept
// fails), or INVALID_SOCKET for none. Set before the first accept and taken
// back before the listener is closed, so that a request never reaches a
// socket that took its number.
void interruptOnStop(SOCKET listener);

// SIGINT and SIGTERM, and on Windows every console event (Ctrl+C,
// Ctrl+Break, the console window closed, logging off, shutting down), as a
// request to stop: the process ends the way a tablet
// that leaves ends it, so that what it made (a virtual monitor, the tablet's
// connection) is taken down in order and the launcher sees exit code 0.
#pragma once

#include "platform/winsock.h"

// From now on SIGINT and SIGTERM (the console's events on Windows) only
// set the request.
void watchStopRequests();
// Whether one of them came.
bool stopRequested();
// The listeners whose wait a request ends (they are shut down, so that the
// wait and accept fail), INVALID_SOCKET for none. Set before the first wait
// and taken back before the listeners are closed, so that a request never
// reaches a socket that took one's number.
void interruptOnStop(SOCKET first, SOCKET second = INVALID_SOCKET);

#ifdef _WIN32
// The console handler that watchStopRequests installs, as Windows calls it
// on a thread of its own for `event` (CTRL_C_EVENT and the others); for
// the events that end the process when it returns, it returns only after
// a few seconds.
BOOL consoleStop(DWORD event);
#endif

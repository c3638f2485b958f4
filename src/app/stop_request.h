// SIGINT and SIGTERM as a request to stop: the process ends the way a tablet
// that leaves ends it, so that what it made (a virtual monitor, the tablet's
// connection) is taken down in order and the launcher sees exit code 0.
#pragma once

// From now on SIGINT and SIGTERM only set the request.
void watchStopRequests();
// Whether one of them came.
bool stopRequested();

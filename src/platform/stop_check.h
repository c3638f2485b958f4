// How the layer's own waits on a desktop service (sway's command socket)
// learn that the process was asked to stop. The request itself is the
// system's (SIGINT and SIGTERM set it); a wait that a signal cuts short asks
// `stopped` and gives up when it says so, and waits on otherwise. Windows
// has no such waits in the layer.
#pragma once

#ifdef _WIN32
inline void letWaitsSeeStopRequests(bool (*)()) {}
#else
void letWaitsSeeStopRequests(bool (*stopped)());
#endif

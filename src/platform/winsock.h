// Windows Sockets names over POSIX sockets: SOCKET is a file descriptor,
// INVALID_SOCKET is -1 and closesocket is close.
#pragma once

#include "platform/win32.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
// Sockets need no start-up on Linux; the call records the version.
int WSAStartup(WORD versionRequested, WSADATA* data);
// Closes a socket; 0 on success.
int closesocket(SOCKET s);

#include <cstdio>

#include "platform/faults.h"
#include "platform/winsock.h"

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (int status = platform::faults::hit("WSAStartup")) return status;
    if (data != nullptr) {
        *data = WSADATA{};
        data->wVersion = versionRequested;
        data->wHighVersion = 0x0202;
        std::snprintf(data->szDescription, sizeof(data->szDescription), "%s", "POSIX sockets");
        std::snprintf(data->szSystemStatus, sizeof(data->szSystemStatus), "%s", "Running");
    }
    return 0;
}

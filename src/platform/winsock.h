// Windows Sockets names over POSIX sockets.
//
// SOCKET is a file descriptor held, as on Windows, in an unsigned integer as
// wide as a pointer; INVALID_SOCKET is all ones (-1 as a descriptor) and
// closesocket is close. The address structures, fd_set with FD_ZERO and
// FD_SET, timeval, inet_pton and the byte-order functions are the C
// library's own, and so are the values of the address families, protocols,
// option levels and option names: they go to the system unchanged.
//
// The C library declares socket, bind, send and the rest under the same
// names with int descriptors. Ours take a SOCKET where Winsock does, so they
// are overloads that every call with a SOCKET picks, and they add what the
// calling code relies on from Winsock:
// - send never raises SIGPIPE (a peer that has gone is a failed send);
// - setsockopt takes SO_SNDTIMEO and SO_RCVTIMEO as a DWORD of
//   milliseconds, and SO_REUSEADDR lets a socket bind beside another one
//   that has it (Linux's SO_REUSEPORT, for sockets of the same user);
// - select ignores its first argument and watches the sockets in the sets;
//   it is a macro over ours, since its arguments match the C library's;
// - calls interrupted by a signal are resumed instead of failing, and
//   accept passes over connections that died in the backlog, since Winsock
//   reports neither;
// - each call can be failed through the fault plan under its own name.
//
// On Windows the header includes the system's own declarations instead.
#pragma once

#ifdef _WIN32
#include "platform/win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#else

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cstdint>
#include <type_traits>

#include "platform/win32.h"

using SOCKET = std::uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
// Sockets need no start-up on Linux; the call records the version.
int WSAStartup(WORD versionRequested, WSADATA* data);

// The type of SOCK_STREAM is an enumeration in the C library, so
// socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) matches this declaration better
// than the C library's socket(int, int, int).
static_assert(!std::is_same_v<decltype(SOCK_STREAM), int>, "SOCK_STREAM must have a type of its own");
SOCKET socket(int af, decltype(SOCK_STREAM) type, int protocol);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
int getpeername(SOCKET s, sockaddr* name, int* namelen);
int recv(SOCKET s, char* buf, int len, int flags);
int send(SOCKET s, const char* buf, int len, int flags);
// How a connection is shut down; the same numbers as the C library's.
constexpr int SD_RECEIVE = SHUT_RD;
constexpr int SD_SEND = SHUT_WR;
constexpr int SD_BOTH = SHUT_RDWR;
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);

// Why the last failed call on this thread failed, as Winsock numbers it;
// the system's reasons that no number here names come as WSAEINVAL.
constexpr int WSAEINTR = 10004;
constexpr int WSAEACCES = 10013;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
int WSAGetLastError();
namespace platform::winsock {
// Winsock's select takes the time-out as a pointer to a non-const timeval,
// exactly as the C library's does, so no overload can tell the two apart;
// the macro below sends every select call to ours. The C library's, with a
// first argument of 0, would watch nothing.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout);
}  // namespace platform::winsock
#define select(nfds, readfds, writefds, exceptfds, timeout) \
    ::platform::winsock::select((nfds), (readfds), (writefds), (exceptfds), (timeout))

namespace platform::winsock {
// A Winsock set holds sockets up to its capacity and never writes past it;
// the C library's FD_SET writes wherever the descriptor's bit would be. A
// socket beyond the set's range is left out, as one beyond a full Winsock
// set is.
inline void addToSet(SOCKET s, fd_set* set) {
    if (s < FD_SETSIZE) FD_SET(static_cast<int>(s), set);
}
// Nor does it read past it to tell whether a socket is in the set.
inline bool isInSet(SOCKET s, fd_set* set) { return s < FD_SETSIZE && FD_ISSET(static_cast<int>(s), set); }
}  // namespace platform::winsock
#undef FD_SET
#define FD_SET(s, set) ::platform::winsock::addToSet((s), (set))
#undef FD_ISSET
#define FD_ISSET(s, set) ::platform::winsock::isInSet((s), (set))

#endif  // _WIN32

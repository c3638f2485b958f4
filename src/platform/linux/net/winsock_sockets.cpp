#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/faults.h"
#include "platform/winsock.h"

namespace {

int fd(SOCKET s) { return static_cast<int>(s); }

// A failure from the fault plan leaves a reason of its own for
// WSAGetLastError, not whatever an earlier call left.
template <typename Result>
Result injected(Result failure) {
    errno = EINVAL;
    return failure;
}

// Errors that Linux reports from accept for a connection that failed while
// it waited in the backlog; Winsock drops such a connection silently, so
// accept goes on to the next one.
bool diedInBacklog(int error) {
    switch (error) {
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH: return true;
        default: return false;
    }
}

}  // namespace

SOCKET socket(int af, decltype(SOCK_STREAM) type, int protocol) {
    if (platform::faults::hit("socket")) return injected(INVALID_SOCKET);
    // Descriptors are not handed to child processes, as Winsock handles
    // are not inherited unless asked for.
    int s = ::socket(af, static_cast<int>(type) | SOCK_CLOEXEC, protocol);
    return s < 0 ? INVALID_SOCKET : static_cast<SOCKET>(s);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (platform::faults::hit("setsockopt")) return SOCKET_ERROR;
    if (optlen < 0) return SOCKET_ERROR;
    if (level == SOL_SOCKET && (optname == SO_SNDTIMEO || optname == SO_RCVTIMEO)) {
        // Winsock takes these time-outs as a DWORD of milliseconds (0: no
        // time-out); the C library as a timeval.
        if (optval == nullptr || optlen < static_cast<int>(sizeof(DWORD))) return SOCKET_ERROR;
        DWORD ms = 0;
        std::memcpy(&ms, optval, sizeof(ms));
        const timeval limit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
        return ::setsockopt(fd(s), level, optname, &limit, static_cast<socklen_t>(sizeof(limit))) == 0 ? 0
                                                                                                       : SOCKET_ERROR;
    }
    if (level == SOL_SOCKET && optname == SO_REUSEADDR) {
        // Winsock's SO_REUSEADDR lets a socket bind an address and port
        // that another socket is bound to. Linux's passes only over
        // connections in TIME_WAIT; binding beside a socket takes
        // SO_REUSEPORT on both, and the same user. The launcher relies on
        // it: it keeps the tablet's port bound (not listened on) between two
        // senders, so that no other user's program can take it meanwhile.
        if (::setsockopt(fd(s), SOL_SOCKET, SO_REUSEPORT, static_cast<const void*>(optval),
                         static_cast<socklen_t>(optlen)) != 0)
            return SOCKET_ERROR;
    }
    return ::setsockopt(fd(s), level, optname, static_cast<const void*>(optval), static_cast<socklen_t>(optlen)) == 0
               ? 0
               : SOCKET_ERROR;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    if (platform::faults::hit("bind")) return injected(SOCKET_ERROR);
    if (namelen < 0) return SOCKET_ERROR;
    return ::bind(fd(s), name, static_cast<socklen_t>(namelen)) == 0 ? 0 : SOCKET_ERROR;
}

int listen(SOCKET s, int backlog) {
    if (platform::faults::hit("listen")) return injected(SOCKET_ERROR);
    return ::listen(fd(s), backlog) == 0 ? 0 : SOCKET_ERROR;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    if (platform::faults::hit("accept")) return injected(INVALID_SOCKET);
    if (addrlen != nullptr && *addrlen < 0) return INVALID_SOCKET;
    for (;;) {
        socklen_t length = addrlen != nullptr ? static_cast<socklen_t>(*addrlen) : 0;
        int c = ::accept4(fd(s), addr, addrlen != nullptr ? &length : nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            if (addrlen != nullptr) *addrlen = static_cast<int>(length);
            return static_cast<SOCKET>(c);
        }
        if (errno != EINTR && !diedInBacklog(errno)) return INVALID_SOCKET;
    }
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    if (platform::faults::hit("getpeername")) return SOCKET_ERROR;
    if (namelen == nullptr || *namelen < 0) return SOCKET_ERROR;
    socklen_t length = static_cast<socklen_t>(*namelen);
    if (::getpeername(fd(s), name, &length) != 0) return SOCKET_ERROR;
    *namelen = static_cast<int>(length);
    return 0;
}

int recv(SOCKET s, char* buf, int len, int flags) {
    if (platform::faults::hit("recv")) return SOCKET_ERROR;
    if (len < 0) return SOCKET_ERROR;
    for (;;) {
        ssize_t n = ::recv(fd(s), static_cast<void*>(buf), static_cast<size_t>(len), flags);
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return SOCKET_ERROR;
    }
}

int send(SOCKET s, const char* buf, int len, int flags) {
    if (platform::faults::hit("send")) return SOCKET_ERROR;
    if (len < 0) return SOCKET_ERROR;
    for (;;) {
        ssize_t n = ::send(fd(s), static_cast<const void*>(buf), static_cast<size_t>(len), flags | MSG_NOSIGNAL);
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return SOCKET_ERROR;
    }
}

int shutdown(SOCKET s, int how) {
    if (platform::faults::hit("shutdown")) return SOCKET_ERROR;
    return ::shutdown(fd(s), how) == 0 ? 0 : SOCKET_ERROR;
}

int closesocket(SOCKET s) {
    // An injected failure still closes, so that a test of it leaks nothing.
    const bool closed = ::close(fd(s)) == 0;
    if (platform::faults::hit("closesocket")) return SOCKET_ERROR;
    return closed ? 0 : SOCKET_ERROR;
}

// Winsock sets hold sockets, not a range of descriptors, so the first
// argument means nothing there; the range is taken from the sets instead.
// poll does the waiting, which has no limit on descriptor values of its
// own, and the sets are rewritten to what is ready, as select does.
// The name in parentheses is not the macro of the header.
int(platform::winsock::select)(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) {
    if (platform::faults::hit("select")) return SOCKET_ERROR;
    pollfd polls[FD_SETSIZE];
    int count = 0;
    for (int d = 0; d < FD_SETSIZE; ++d) {
        short events = 0;
        if (readfds != nullptr && FD_ISSET(d, readfds)) events |= POLLIN;
        if (writefds != nullptr && FD_ISSET(d, writefds)) events |= POLLOUT;
        if (exceptfds != nullptr && FD_ISSET(d, exceptfds)) events |= POLLPRI;
        if (events != 0) polls[count++] = pollfd{d, events, 0};
    }
    int waitMs = -1;
    if (timeout != nullptr) {
        long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        waitMs = ms < 0 ? 0 : ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
    }
    int ready;
    do {
        ready = ::poll(polls, static_cast<nfds_t>(count), waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return SOCKET_ERROR;
    // A descriptor that is no open socket fails the call, as in Winsock.
    for (int i = 0; i < count; ++i) {
        if (polls[i].revents & POLLNVAL) return SOCKET_ERROR;
    }
    if (readfds != nullptr) FD_ZERO(readfds);
    if (writefds != nullptr) FD_ZERO(writefds);
    if (exceptfds != nullptr) FD_ZERO(exceptfds);
    int marked = 0;
    for (int i = 0; i < count; ++i) {
        const pollfd& p = polls[i];
        // A closed or failed connection reads as ready, as select reports
        // it: the read that follows tells which.
        bool readable = (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        bool writable = (p.revents & (POLLOUT | POLLHUP | POLLERR)) != 0;
        bool exceptional = (p.revents & POLLPRI) != 0;
        if (readable && (p.events & POLLIN)) {
            FD_SET(p.fd, readfds);
            ++marked;
        }
        if (writable && (p.events & POLLOUT)) {
            FD_SET(p.fd, writefds);
            ++marked;
        }
        if (exceptional && (p.events & POLLPRI)) {
            FD_SET(p.fd, exceptfds);
            ++marked;
        }
    }
    return marked;
}

int WSAGetLastError() {
    switch (errno) {
        case EINTR: return WSAEINTR;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        default: return WSAEINVAL;
    }
}

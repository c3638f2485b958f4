#include "port_claim.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// The socket's address: a leading NUL puts the name in the abstract
// namespace, which has no file and is shared by every process of the
// machine's network namespace, as the TCP port is.
socklen_t claimAddress(int port, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    const std::string name = "vym-launch-port-" + std::to_string(port);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// The program a PID runs, by the last part of its executable's path; empty
// when it cannot be read (gone, or another user's).
std::string programOf(pid_t pid) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0) return "";
    std::string path(target, static_cast<std::size_t>(n));
    // An executable replaced by an upgrade while it runs.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path.substr(path.rfind('/') + 1);
}

// The PID of the process that holds the claim, or 0 when it cannot be told.
pid_t holderOf(const sockaddr_un& address, socklen_t length) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return 0;
    pid_t pid = 0;
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        pid = credentials.pid;
    close(fd);
    return pid;
}

// The loopback address of `family` at `port`.
socklen_t loopbackAddress(int family, int port, sockaddr_storage& storage) {
    storage = sockaddr_storage{};
    if (family == AF_INET6) {
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        return sizeof(address);
    }
    auto& address = reinterpret_cast<sockaddr_in&>(storage);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sizeof(address);
}

// A socket of `family` bound to the loopback address at `port`, or -1
// with errno set; IPv6 stays IPv6 only.
int boundSocket(int family, int port, bool shareWithSenders) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
    // The claim shares the port only with the senders (SO_REUSEPORT binds
    // beside it for the same user alone); SO_REUSEADDR would let any user
    // bind and listen beside a socket that does not listen. The look for a
    // listener passes over connections waiting out TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, shareWithSenders ? SO_REUSEPORT : SO_REUSEADDR, &on, sizeof(on));
    sockaddr_storage address;
    const socklen_t length = loopbackAddress(family, port, address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Whether another program listens on 127.0.0.1:port or [::1]:port: a bind
// that may share the port with connections waiting out TIME_WAIT, but not
// with a listener. A system without IPv6 has nobody listening there.
bool listenedOn(int port) {
    for (int family : {AF_INET, AF_INET6}) {
        const int fd = boundSocket(family, port, false);
        if (fd >= 0) {
            close(fd);
        } else if (errno == EADDRINUSE) {
            return true;
        }
    }
    return false;
}

}  // namespace

PortClaim::~PortClaim() { release(); }

bool PortClaim::take(int port, std::string& why) {
    const std::string inUse = "port " + std::to_string(port) + " is in use";
    sockaddr_un address;
    const socklen_t length = claimAddress(port, address);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        why = "cannot claim port " + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    // Listening lets a later launcher connect and read this one's PID; no
    // connection is ever accepted, and a few waiting ones cost nothing.
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd_, 64) != 0) {
        const int error = errno;
        close(fd_);
        fd_ = -1;
        if (error != EADDRINUSE) {
            why = "cannot claim port " + std::to_string(port) + ": " + std::strerror(error);
            return false;
        }
        const pid_t holder = holderOf(address, length);
        why = holder > 0 && programOf(holder) == "vym-launch" ? inUse + ", by vym-launch " + std::to_string(holder)
                                                              : inUse;
        return false;
    }
    // A sender of no launcher (or any other program) on the port would get
    // the tablets this launcher forwards, and this launcher's senders could
    // not listen.
    if (listenedOn(port)) {
        close(fd_);
        fd_ = -1;
        why = inUse + " by another program";
        return false;
    }
    // The port itself stays bound, not listened on, on both addresses for
    // as long as the launcher runs. Its senders bind beside it (they ask
    // for the same sharing); another user's program cannot, so between two
    // senders, when nobody listens, no such program can take the port and
    // with it the forwarder's next connection. The forwarder, refused on
    // both, tells the tablet, whose app tries again.
    for (int family : {AF_INET, AF_INET6}) {
        const int fd = boundSocket(family, port, true);
        const int error = errno;
        if (fd < 0 && (family == AF_INET || (error != EADDRNOTAVAIL && error != EAFNOSUPPORT))) {
            why = error == EADDRINUSE ? inUse + " by another program"
                                      : "cannot claim port " + std::to_string(port) + ": " + std::strerror(error);
            release();
            return false;
        }
        (family == AF_INET ? bound4_ : bound6_) = fd;
    }
    return true;
}

void PortClaim::release() {
    for (int* fd : {&fd_, &bound4_, &bound6_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

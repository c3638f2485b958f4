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

// Whether another program listens on 127.0.0.1:port: a bind that may share
// the port with connections waiting out TIME_WAIT, but not with a listener.
bool listenedOn(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno == EADDRINUSE;
    close(fd);
    return taken;
}

}  // namespace

PortClaim::~PortClaim() {
    if (fd_ >= 0) close(fd_);
}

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
    return true;
}

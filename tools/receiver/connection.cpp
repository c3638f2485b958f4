#include "connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "clock.h"

namespace receiver {

int openConnection(const Settings& s) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(s.port));
    if (inet_pton(AF_INET, s.host.c_str(), &address.sin_addr) != 1) return -1;
    std::int64_t deadline = monotonicUs() + static_cast<std::int64_t>(s.waitSeconds * 1e6);
    if (s.listen) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0) {
            close(listener);
            return -1;
        }
        pollfd p{listener, POLLIN, 0};
        int remaining = static_cast<int>((deadline - monotonicUs()) / 1000);
        int fd = -1;
        if (poll(&p, 1, remaining > 0 ? remaining : 0) == 1) fd = accept(listener, nullptr, nullptr);
        close(listener);
        return fd;
    }
    // The sender may still be setting up; its listener appears after capture,
    // conversion and the encoder are ready.
    for (;;) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        // A small receive window makes a throttled reader slow down the
        // sender soon, instead of after megabytes of buffering.
        if (s.receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &s.receiveBuffer, sizeof(s.receiveBuffer));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
        close(fd);
        if (monotonicUs() >= deadline) return -1;
        usleep(50000);
    }
}

}  // namespace receiver

// Connects to 127.0.0.1:PORT (or [::1]:PORT when a third argument "6" is
// given) and then, by MODE:
//   hold    keeps the connection until the other end closes it;
//   close   closes it at once and exits;
//   first   closes it once the first byte has come (exit code 4 when the
//           other end closes before sending anything);
//   stall   stops reading once the first byte has come, and keeps the
//           connection open until it is killed: a tablet that hangs.
// Exit code 0, or 3 when the connection cannot be made.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const auto port = htons(static_cast<unsigned short>(std::atoi(argv[1])));
    const bool v6 = argc > 3 && std::strcmp(argv[3], "6") == 0;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 3;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = port;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_port = port;
    address6.sin6_addr = in6addr_loopback;
    const int connected = v6 ? connect(fd, reinterpret_cast<sockaddr*>(&address6), sizeof(address6))
                             : connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    if (connected != 0) return 3;
    if (std::strcmp(argv[2], "close") == 0) {
        close(fd);
        return 0;
    }
    char buffer[4096];
    if (std::strcmp(argv[2], "stall") == 0) {
        if (read(fd, buffer, 1) > 0) {
            for (;;) pause();
        }
        return 4;
    }
    if (std::strcmp(argv[2], "first") == 0) {
        const bool got = read(fd, buffer, sizeof(buffer)) > 0;
        close(fd);
        return got ? 0 : 4;
    }
    while (read(fd, buffer, sizeof(buffer)) > 0) {
    }
    close(fd);
    return 0;
}

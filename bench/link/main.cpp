// Throughput of sendAll over a real loopback connection to a reader that
// takes everything at once, with the tablet connection's short queue and
// with the system's own, for pictures of a few sizes.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "link/listener.h"
#include "link/tablet_socket.h"
#include "platform/winsock.h"

namespace {

struct Pair {
    SOCKET sender = INVALID_SOCKET;
    SOCKET reader = INVALID_SOCKET;
};

Pair connectPair() {
    Pair pair;
    for (int port = 47000; port < 47100 && pair.sender == INVALID_SOCKET; ++port) {
        SOCKET listener = openListener(port);
        if (listener == INVALID_SOCKET) continue;
        pair.reader = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(kLoopback);
        ::connect(static_cast<int>(pair.reader), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        pair.sender = accept(listener, nullptr, nullptr);
        closesocket(listener);
    }
    return pair;
}

double megabytesPerSecond(bool shortQueue, std::size_t pictureBytes, std::size_t totalBytes) {
    Pair pair = connectPair();
    // As on the tablet's connection.
    int noDelay = 1;
    setsockopt(pair.sender, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    if (shortQueue) limitSendQueue(pair.sender);
    std::thread reader([&] {
        std::vector<char> buffer(1 << 20);
        while (recv(pair.reader, buffer.data(), static_cast<int>(buffer.size()), 0) > 0) {
        }
    });
    std::vector<unsigned char> picture(pictureBytes, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < totalBytes; sent += pictureBytes) {
        if (!sendAll(pair.sender, picture.data(), picture.size())) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    closesocket(pair.sender);
    reader.join();
    closesocket(pair.reader);
    return static_cast<double>(totalBytes) / 1e6 / seconds;
}

}  // namespace

int main() {
    const std::size_t total = std::size_t{256} << 20;
    std::printf("%-12s %14s %14s\n", "picture", "short queue", "system queue");
    for (std::size_t picture : {2u << 10, 50u << 10, 500u << 10, 3u << 20}) {
        std::printf("%8zu KiB %10.0f MB/s %10.0f MB/s\n", picture >> 10, megabytesPerSecond(true, picture, total),
                    megabytesPerSecond(false, picture, total));
    }
    return 0;
}

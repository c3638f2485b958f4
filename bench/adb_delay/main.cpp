// The delay a tablet sees, from the capture of a picture to the arrival of
// its last byte, in two set-ups on one machine:
//
//   adb_delay direct PORT SECONDS       reads the sender's port itself (run
//                                       it under the name "adb", the name
//                                       the sender admits)
//   adb_delay through-adb PORT SECONDS  a device stand-in, connected to the
//                                       running adb server, reverse-forwards
//                                       PORT and opens it as an app would;
//                                       the bytes cross Debian's adb
//   adb_delay through-launcher PORT SECONDS
//                                       the same, but vym-launch sets up the
//                                       reverse forward when the stand-in
//                                       comes online
//
// Both read CLOCK_MONOTONIC, as the sender does for the capture time. Prints
// one line: pictures, pictures/s, delay median, 95th percentile and max.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adb_device.h"
#include "stream_splitter.h"

namespace {

struct Delays {
    std::vector<double> ms;
    std::int64_t firstUs = 0;
    std::int64_t lastUs = 0;
    receiver::TrailerSplitter splitter;

    // `arrivalUs` is when these bytes came: a picture they complete ends then.
    void feed(const std::uint8_t* data, std::size_t size, std::int64_t arrivalUs) {
        splitter.feed(data, size, arrivalUs);
        receiver::Picture picture;
        while (splitter.next(picture)) {
            if (!picture.hasCaptureTime) continue;
            if (firstUs == 0) firstUs = arrivalUs;
            lastUs = arrivalUs;
            ms.push_back(static_cast<double>(arrivalUs - static_cast<std::int64_t>(picture.captureUs)) / 1000.0);
        }
    }
    void print(const char* mode) {
        if (ms.empty()) {
            std::printf("%s: no pictures\n", mode);
            return;
        }
        std::sort(ms.begin(), ms.end());
        const double seconds = static_cast<double>(lastUs - firstUs) / 1e6;
        std::printf("%s: %zu pictures, %.1f pictures/s, delay median %.2f ms, p95 %.2f ms, max %.2f ms\n", mode,
                    ms.size(), seconds > 0 ? static_cast<double>(ms.size() - 1) / seconds : 0.0, ms[ms.size() / 2],
                    ms[ms.size() * 95 / 100], ms.back());
    }
};

int direct(int port, int seconds) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = false;
    for (int i = 0; i < 300 && !connected; ++i) {
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (!connected) ::usleep(100'000);
    }
    if (!connected) {
        std::printf("direct: cannot connect to port %d\n", port);
        return 1;
    }
    Delays delays;
    const std::int64_t end = AdbDeviceStandIn::nowUs() + static_cast<std::int64_t>(seconds) * 1'000'000;
    std::vector<std::uint8_t> buffer(1 << 20);
    while (AdbDeviceStandIn::nowUs() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        delays.feed(buffer.data(), static_cast<std::size_t>(n), AdbDeviceStandIn::nowUs());
    }
    ::close(fd);
    delays.print("direct");
    return 0;
}

int throughAdb(int port, int seconds, bool launcherReverses) {
    AdbDeviceStandIn device;
    if (!device.start()) return 1;
    const std::string serial = device.serial();
    const std::string endpoint = "tcp:" + std::to_string(port);
    if (std::system(("adb connect " + serial + " >/dev/null").c_str()) != 0 || !device.waitForConnected(true, 10)) {
        std::printf("through adb: the device stand-in could not be connected\n");
        return 1;
    }
    const bool reversed =
        launcherReverses ? device.waitForReverse(endpoint, 30)
                         : std::system(("adb -s " + serial + " reverse " + endpoint + " " + endpoint).c_str()) == 0;
    if (!reversed) {
        std::printf("through adb: no reverse forward of %s\n", endpoint.c_str());
        return 1;
    }
    std::uint32_t stream = 0;
    for (int i = 0; i < 300 && stream == 0; ++i) {
        stream = device.openReversed(endpoint);
        if (stream != 0 && !device.waitOpened(stream, 5)) stream = 0;
        if (stream == 0) ::usleep(100'000);
    }
    if (stream == 0) {
        std::printf("through adb: the sender did not take the stream\n");
        return 1;
    }
    Delays delays;
    const std::int64_t end = AdbDeviceStandIn::nowUs() + static_cast<std::int64_t>(seconds) * 1'000'000;
    std::vector<AdbDeviceStandIn::Chunk> chunks;
    std::size_t seen = 0;
    while (AdbDeviceStandIn::nowUs() < end) {
        device.waitForBytes(stream, seen + 1, 1);
        chunks.clear();
        device.take(stream, chunks);
        for (const auto& c : chunks) {
            delays.feed(c.bytes.data(), c.bytes.size(), c.arrivalUs);
            seen += c.bytes.size();
        }
    }
    device.close(stream);
    (void)!std::system(("adb disconnect " + serial + " >/dev/null").c_str());
    delays.print("through adb");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: adb_delay direct|through-adb|through-launcher PORT SECONDS\n");
        return 1;
    }
    const std::string mode = argv[1];
    const int port = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    if (mode == "direct") return direct(port, seconds);
    if (mode == "through-adb" || mode == "through-launcher") return throughAdb(port, seconds, mode != "through-adb");
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 1;
}

// The receiver's --throttle, which the slow-link tests stand a slow tablet
// in with: it reads at the rate asked for, low rates too, however fast the
// other end writes. The test is that other end, writing for as long as the
// receiver runs; the receiver's summary says how much it read.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "e2e_pipeline.h"

namespace {

// Listens on a free loopback port and, once the receiver is connected,
// keeps its socket full until stopped.
class FloodingSender {
public:
    FloodingSender() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener_, 1);
        socklen_t length = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~FloodingSender() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

private:
    void run() {
        pollfd wait{listener_, POLLIN, 0};
        while (!stop_ && poll(&wait, 1, 50) == 0) {
        }
        if (stop_) return;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        std::vector<char> bytes(65536, 'x');
        while (!stop_) {
            pollfd writable{fd, POLLOUT, 0};
            if (poll(&writable, 1, 50) <= 0) continue;
            if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN) break;
        }
        close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(ReceiverThrottle, ReadsAtTheRateAskedForLowRatesToo) {
    for (double kBps : {4.0, 16.0, 400.0}) {
        SCOPED_TRACE(kBps);
        FloodingSender sender;
        char pattern[] = "/tmp/vym-throttle-XXXXXX";
        std::string dir = mkdtemp(pattern);
        int code = -1;
        {
            e2e::Child receiver({e2e::receiverPath(), "--port", std::to_string(sender.port()), "--plain", "--quiet",
                                 "--throttle", std::to_string(kBps), "--rcvbuf", "4096", "--seconds", "2"},
                                "", dir + "/out", dir + "/err");
            code = receiver.waitMs(20000);
        }
        std::string out = e2e::readFile(dir + "/out");
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        ASSERT_EQ(code, 0) << out;
        unsigned long long bytes = 0;
        double seconds = 0;
        std::size_t at = out.find("summary pictures=");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + out.find("bytes=", at), "bytes=%llu", &bytes), 1) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + out.find("seconds=", at), "seconds=%lf", &seconds), 1) << out;
        ASSERT_GT(seconds, 1.5) << out;
        double rate = static_cast<double>(bytes) / seconds / 1000.0;
        EXPECT_NEAR(rate, kBps, kBps * 0.1) << out;
    }
}

}  // namespace

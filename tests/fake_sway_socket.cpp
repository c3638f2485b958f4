#include "fake_sway_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicSize = 6;

}  // namespace

FakeSwaySocket::FakeSwaySocket(Script script) : script_(std::move(script)) {
    char pattern[] = "/tmp/vym-fake-sway-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    directory_ = pattern;
    path_ = directory_ + "/ipc.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 4) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    thread_ = std::thread([this] { serve(); });
}

FakeSwaySocket::~FakeSwaySocket() {
    if (wake_[1] >= 0) {
        char c = 0;
        (void)!::write(wake_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> FakeSwaySocket::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool FakeSwaySocket::waitForMessages(std::size_t count, int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return messages_.size() >= count; });
}

std::string FakeSwaySocket::commandsDone(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += std::string(i > 0 ? ", " : "") + "{\"success\": true}";
    return out + "]";
}

std::string FakeSwaySocket::oneOutput() {
    return R"([{"name": "HEADLESS-1", "make": "headless", "active": true,
                "rect": {"x": 0, "y": 0, "width": 640, "height": 480}}])";
}

bool FakeSwaySocket::pause(int ms) {
    pollfd wake{wake_[0], POLLIN, 0};
    return ::poll(&wake, 1, ms) == 0;
}

void FakeSwaySocket::serve() {
    for (;;) {
        pollfd waits[2] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 || (waits[0].revents & POLLIN) != 0) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        converse(connection);
        ::close(connection);
        if (!pause(0)) return;
    }
}

void FakeSwaySocket::converse(int connection) {
    // Reads exactly `size` bytes, giving up when the peer goes or the
    // socket is being closed.
    auto read = [&](std::size_t size, std::string& out) {
        out.clear();
        while (out.size() < size) {
            pollfd waits[2] = {{wake_[0], POLLIN, 0}, {connection, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 || (waits[0].revents & POLLIN) != 0) return false;
            char buffer[4096];
            ssize_t n = ::recv(connection, buffer, std::min(sizeof(buffer), size - out.size()), 0);
            if (n <= 0) return false;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    };
    for (;;) {
        std::string head;
        std::string payload;
        if (!read(kMagicSize + 8, head) || head.compare(0, kMagicSize, kMagic) != 0) return;
        std::uint32_t fields[2];
        std::memcpy(fields, head.data() + kMagicSize, sizeof(fields));
        if (!read(fields[0], payload)) return;
        const Answer answer = script_(fields[1], payload);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::to_string(fields[1]) + " " + payload);
        }
        arrived_.notify_all();
        if (answer.way == Answer::Way::never) continue;
        std::string framed(kMagic, kMagicSize);
        const std::uint32_t header[2] = {
            answer.announced != 0 ? answer.announced : static_cast<std::uint32_t>(answer.body.size()), fields[1]};
        framed.append(reinterpret_cast<const char*>(header), sizeof(header));
        framed += answer.body;
        if (answer.way == Answer::Way::whole) {
            if (::send(connection, framed.data(), framed.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(framed.size()))
                return;
            continue;
        }
        for (char c : framed) {
            if (::send(connection, &c, 1, MSG_NOSIGNAL) != 1 || !pause(answer.msPerByte)) return;
        }
    }
}

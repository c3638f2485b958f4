#include "platform/linux/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/linux/base/stop_asked.h"
#include "platform/linux/wayland/wl_connection.h"

namespace platform::wl {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicSize = 6;
constexpr std::size_t kHeaderSize = kMagicSize + 8;
// How often a full backlog is tried again.
constexpr int kConnectRetryMs = 10;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SwayIpc::~SwayIpc() {
    if (fd_ >= 0) ::close(fd_);
}

bool SwayIpc::open(std::string& reason) {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr || *path == '\0') {
        reason = "SWAYSOCK is not set, so the compositor takes no commands from here";
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof(address.sun_path)) {
        reason = "SWAYSOCK names a path too long for a socket";
        return false;
    }
    std::strcpy(address.sun_path, path);
    reason = std::string("sway's socket ") + path + " does not answer";
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    // A compositor that has stopped taking connections leaves them in its
    // backlog, and once that is full a blocking
    // connect would wait for ever. A local socket connects at once or
    // says EAGAIN, so the connect is tried again up to the same deadline
    // as an answer.
    const std::int64_t deadline = nowMs() + kAnswerMs;
    while (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == EISCONN) break;
        if (errno != EAGAIN && errno != EINTR) return false;
        if (nowMs() >= deadline) return fail(Failure::silent);
        if (::poll(nullptr, 0, kConnectRetryMs) < 0 && errno == EINTR && stopAsked()) return fail(Failure::stopped);
    }
    reason.clear();
    return true;
}

bool SwayIpc::fail(Failure why) {
    failure_ = why;
    return false;
}

std::string SwayIpc::failureText() const {
    switch (failure_) {
        case Failure::none: return "";
        case Failure::silent: return "does not answer";
        case Failure::stopped: return "was left unanswered: the process was asked to stop";
        case Failure::tooLarge:
            return "sent an answer of " + std::to_string(announced_) + " bytes, more than the " +
                   std::to_string(kSwayAnswerMax) + " read";
        case Failure::garbled: return "sent an answer that is not sway's";
        case Failure::closed: return "closed its command socket";
    }
    return "";
}

// A signal cuts the wait short (the stop handler is installed without
// SA_RESTART, and poll never restarts anyway): a stop request ends the
// exchange, anything else waits on to the same deadline.
bool SwayIpc::waitFor(short events, std::int64_t deadline) {
    for (;;) {
        const std::int64_t left = deadline - nowMs();
        if (left <= 0) return fail(Failure::silent);
        pollfd wait{fd_, events, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return fail(Failure::closed);
        if (ready < 0 && stopAsked()) return fail(Failure::stopped);
    }
}

bool SwayIpc::sendAll(const std::string& bytes, std::int64_t deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(POLLOUT, deadline)) return false;
            continue;
        }
        if (n <= 0) return fail(Failure::closed);
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SwayIpc::receive(std::size_t size, std::string& out, std::int64_t deadline) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        if (!waitFor(POLLIN, deadline)) return false;
        ssize_t n = ::recv(fd_, out.data() + got, size - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) return fail(Failure::closed);
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool SwayIpc::ask(Message type, const std::string& payload, json::Value& answer) {
    if (failure_ != Failure::none) return false;
    if (fd_ < 0) return fail(Failure::closed);
    // One deadline for the message and the whole answer, as for a Wayland
    // round trip.
    const std::int64_t deadline = nowMs() + kAnswerMs;
    std::string message(kMagic, kMagicSize);
    const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof(header));
    message += payload;
    if (!sendAll(message, deadline)) return false;
    // Events would come in between only on a subscribed connection, which
    // this is not: the next message is the answer.
    std::string head;
    if (!receive(kHeaderSize, head, deadline)) return false;
    if (head.compare(0, kMagicSize, kMagic) != 0) return fail(Failure::garbled);
    std::uint32_t fields[2];
    std::memcpy(fields, head.data() + kMagicSize, sizeof(fields));
    if (fields[1] != type) return fail(Failure::garbled);
    if (fields[0] > kSwayAnswerMax) {
        announced_ = fields[0];
        return fail(Failure::tooLarge);
    }
    std::string body;
    if (!receive(fields[0], body, deadline)) return false;
    return json::parse(body, answer) || fail(Failure::garbled);
}

bool SwayIpc::run(const std::string& commands, std::string& error) {
    json::Value answer;
    if (!ask(runCommand, commands, answer) || answer.kind != json::Value::Kind::array) {
        error = "sway did not answer the command " + commands;
        return false;
    }
    for (const json::Value& result : answer.items) {
        if (!result.flagOf("success")) {
            error = "sway refused " + commands + ": " + result.textOf("error", "no reason given");
            return false;
        }
    }
    return true;
}

std::string swayQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace platform::wl

#include "platform/linux/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::wl {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicSize = 6;
constexpr std::size_t kHeaderSize = kMagicSize + 8;
// sway answers at once; a compositor that takes longer is taken for hung.
constexpr int kAnswerMs = 3000;
// Output and workspace lists are a few kilobytes; much more means the
// stream is not what it should be.
constexpr std::uint32_t kAnswerMax = 16u << 20;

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
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        reason = std::string("sway's socket ") + path + " does not answer";
        return false;
    }
    return true;
}

bool SwayIpc::sendAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SwayIpc::receive(std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        pollfd wait{fd_, POLLIN, 0};
        int ready = ::poll(&wait, 1, kAnswerMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = ::recv(fd_, out.data() + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool SwayIpc::ask(Message type, const std::string& payload, json::Value& answer) {
    if (fd_ < 0) return false;
    std::string message(kMagic, kMagicSize);
    const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof(header));
    message += payload;
    if (!sendAll(message)) return false;
    // Events would come in between only on a subscribed connection, which
    // this is not: the next message is the answer.
    std::string head;
    if (!receive(kHeaderSize, head) || head.compare(0, kMagicSize, kMagic) != 0) return false;
    std::uint32_t fields[2];
    std::memcpy(fields, head.data() + kMagicSize, sizeof(fields));
    if (fields[1] != type || fields[0] > kAnswerMax) return false;
    std::string body;
    return receive(fields[0], body) && json::parse(body, answer);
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

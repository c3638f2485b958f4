#include "ws_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "web/handshake.h"

namespace wstest {

namespace {

constexpr unsigned char kMask[4] = {0x37, 0xFA, 0x21, 0x3D};
const char kKey[] = "dGhlIHNhbXBsZSBub25jZQ==";

std::chrono::milliseconds msUntil(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

}  // namespace

std::vector<unsigned char> clientFrame(unsigned char opcode, const std::string& payload, bool fin, bool masked,
                                       int lengthForm, unsigned char reserved) {
    std::vector<unsigned char> out;
    out.push_back(static_cast<unsigned char>((fin ? 0x80 : 0) | (reserved << 4) | opcode));
    const std::uint64_t n = payload.size();
    const unsigned char maskBit = masked ? 0x80 : 0;
    const int form = lengthForm >= 0 ? lengthForm : n < 126 ? 0 : n <= 0xFFFF ? 126 : 127;
    if (form == 0) {
        out.push_back(static_cast<unsigned char>(maskBit | n));
    } else if (form == 126) {
        out.push_back(maskBit | 126);
        out.push_back(static_cast<unsigned char>(n >> 8));
        out.push_back(static_cast<unsigned char>(n));
    } else {
        out.push_back(maskBit | 127);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(n >> (56 - 8 * i)));
    }
    if (masked) out.insert(out.end(), kMask, kMask + 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        out.push_back(static_cast<unsigned char>(payload[i] ^ (masked ? kMask[i % 4] : 0)));
    return out;
}

Client::~Client() {
    if (fd_ >= 0) ::close(fd_);
}

bool Client::connectRaw(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

bool Client::open(int port, const std::string& path, std::string* head, const std::string& extraHeaders) {
    if (!connectRaw(port)) return false;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    if (!sendBytes("GET " + path + " HTTP/1.1\r\nHost: " + host +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + kKey +
                   "\r\nSec-WebSocket-Version: 13\r\n" + extraHeaders + "\r\n"))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    for (;;) {
        const std::size_t end = std::string(in_.begin(), in_.end()).find("\r\n\r\n");
        if (end != std::string::npos) {
            text.assign(in_.begin(), in_.begin() + static_cast<long>(end + 4));
            in_.erase(in_.begin(), in_.begin() + static_cast<long>(end + 4));
            break;
        }
        const auto left = msUntil(deadline);
        if (left.count() <= 0 || !fill(in_.size() + 1, static_cast<int>(left.count()))) return false;
    }
    if (head != nullptr) *head = text;
    return text.rfind("HTTP/1.1 101 ", 0) == 0 &&
           text.find("Sec-WebSocket-Accept: " + webSocketAccept(kKey) + "\r\n") != std::string::npos;
}

bool Client::sendBytes(const std::vector<unsigned char>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool Client::sendBytes(const std::string& bytes) {
    return sendBytes(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

bool Client::sendText(const std::string& text) { return sendBytes(clientFrame(0x1, text)); }

bool Client::fill(std::size_t need, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (in_.size() < need) {
        const auto left = msUntil(deadline);
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        unsigned char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (n <= 0) return false;
        in_.insert(in_.end(), buffer, buffer + n);
    }
    return true;
}

bool Client::next(Frame& frame, int ms) {
    if (!fill(2, ms)) return false;
    std::size_t header = 2;
    std::uint64_t length = in_[1] & 0x7F;
    if (length == 126) header += 2;
    if (length == 127) header += 8;
    const bool masked = (in_[1] & 0x80) != 0;
    if (masked) header += 4;
    if (!fill(header, ms)) return false;
    if (length == 126) length = (std::uint64_t{in_[2]} << 8) | in_[3];
    if (length == 127) {
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | in_[2 + i];
    }
    if (!fill(header + length, ms)) return false;
    frame.fin = (in_[0] & 0x80) != 0;
    frame.opcode = in_[0] & 0x0F;
    frame.masked = masked;
    frame.payload.assign(in_.begin() + static_cast<long>(header), in_.begin() + static_cast<long>(header + length));
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(header + length));
    return true;
}

std::string Client::readAll(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = msUntil(deadline);
        if (left.count() <= 0 || !fill(in_.size() + 1, static_cast<int>(left.count()))) break;
    }
    std::string out(in_.begin(), in_.end());
    in_.clear();
    return out;
}

bool Client::closedWithin(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = msUntil(deadline);
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        unsigned char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (n <= 0) return true;
        in_.insert(in_.end(), buffer, buffer + n);
    }
}

}  // namespace wstest

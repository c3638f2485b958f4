// A WebSocket client of the tests' own, over a plain socket: the handshake,
// masked frames out (or any bytes at all, to test the server's reader) and
// the server's frames in. Drives the program's stream and Chromium's
// debugging protocol alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wstest {

struct Frame {
    bool fin = true;
    unsigned char opcode = 0;
    bool masked = false;
    std::vector<unsigned char> payload;
};

// A client frame: masked with a fixed key unless `masked` is false;
// `lengthForm` forces the 7-bit (0), 16-bit (126) or 64-bit (127) length.
std::vector<unsigned char> clientFrame(unsigned char opcode, const std::string& payload, bool fin = true,
                                       bool masked = true, int lengthForm = -1, unsigned char reserved = 0);

class Client {
public:
    ~Client();
    // Connects to 127.0.0.1:`port` and sends `request` as it is; true when
    // connected.
    bool connectRaw(int port);
    // The handshake for `path`; the status line and head of the answer go
    // to `head`. True for a 101 with the right accept value.
    bool open(int port, const std::string& path, std::string* head = nullptr, const std::string& extraHeaders = "");
    bool sendBytes(const std::vector<unsigned char>& bytes);
    bool sendBytes(const std::string& bytes);
    bool sendText(const std::string& text);
    // The next whole frame within `ms`; false on time-out or close.
    bool next(Frame& frame, int ms);
    // The answer's head and body up to the close, within `ms`.
    std::string readAll(int ms);
    // True when the server closed the connection within `ms`.
    bool closedWithin(int ms);
    int fd() const { return fd_; }

private:
    bool fill(std::size_t need, int ms);
    int fd_ = -1;
    std::vector<unsigned char> in_;
};

}  // namespace wstest

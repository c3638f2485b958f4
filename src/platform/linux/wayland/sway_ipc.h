// sway's command socket (named by SWAYSOCK, as sway sets it for its
// clients), spoken with the i3 IPC framing: the six bytes "i3-ipc", the
// payload's length and the message type as 32-bit numbers in the machine's
// byte order, then the payload; the answer comes framed the same way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/base/json.h"

namespace platform::wl {

class SwayIpc {
public:
    enum Message : std::uint32_t { runCommand = 0, getWorkspaces = 1, getOutputs = 3 };

    SwayIpc() = default;
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    // Connects to SWAYSOCK; false (with the reason) when it is not set or
    // nothing answers there.
    bool open(std::string& reason);
    // One message and its answer, read as JSON; false when the socket fails,
    // sway does not answer within a few seconds, or the answer is no JSON.
    bool ask(Message type, const std::string& payload, json::Value& answer);
    // Runs sway commands; false with sway's error when one of them fails.
    bool run(const std::string& commands, std::string& error);

private:
    bool sendAll(const std::string& bytes);
    bool receive(std::size_t size, std::string& out);

    int fd_ = -1;
};

// A text as one argument of a sway command: in double quotes, with the
// quotes and backslashes inside escaped.
std::string swayQuoted(const std::string& text);

}  // namespace platform::wl

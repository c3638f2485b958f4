// sway's command socket (named by SWAYSOCK, as sway sets it for its
// clients), spoken with the i3 IPC framing: the six bytes "i3-ipc", the
// payload's length and the message type as 32-bit numbers in the machine's
// byte order, then the payload; the answer comes framed the same way.
//
// Every exchange has one deadline for the whole answer, however it comes: a
// compositor that trickles its answer a byte at a time, or never sends it,
// must not hold the process, which is then deaf to everything else.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/base/json.h"

namespace platform::wl {

// The longest answer read: output and workspace lists are a few kilobytes
// (an output with all its modes about two), so much more means the stream
// is not what it should be.
constexpr std::uint32_t kSwayAnswerMax = 1u << 20;

class SwayIpc {
public:
    enum Message : std::uint32_t { runCommand = 0, getWorkspaces = 1, getOutputs = 3 };
    // Why the last exchange failed.
    enum class Failure { none, silent, stopped, tooLarge, garbled, closed };

    SwayIpc() = default;
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    // Connects to SWAYSOCK; false (with the reason) when it is not set or
    // nothing answers there, and (with failure() saying so) when the
    // compositor takes no connection within kAnswerMs or a stop is asked
    // for meanwhile.
    bool open(std::string& reason);
    // One message and its answer, read as JSON; false when the socket
    // fails, the whole answer has not come within kAnswerMs, a stop is
    // asked for meanwhile, the answer is longer than kSwayAnswerMax or no
    // JSON. failure() then says which. The connection takes no message
    // after a failed one: an answer that came late would be taken for the
    // next message's.
    bool ask(Message type, const std::string& payload, json::Value& answer);
    // Runs sway commands; false with sway's error when one of them fails.
    bool run(const std::string& commands, std::string& error);

    Failure failure() const { return failure_; }
    // The failure as the end of a sentence about the compositor ("does not
    // answer"); empty for none.
    std::string failureText() const;

private:
    bool fail(Failure why);
    bool waitFor(short events, std::int64_t deadline);
    bool sendAll(const std::string& bytes, std::int64_t deadline);
    bool receive(std::size_t size, std::string& out, std::int64_t deadline);

    int fd_ = -1;
    Failure failure_ = Failure::none;
    std::uint32_t announced_ = 0;
};

// A text as one argument of a sway command: in double quotes, with the
// quotes and backslashes inside escaped.
std::string swayQuoted(const std::string& text);

}  // namespace platform::wl

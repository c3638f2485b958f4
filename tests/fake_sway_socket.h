// A stand-in for sway's command socket, served by a thread of the test: it
// reads each i3 IPC message and answers as the test's script says, at
// once, a byte at a time, never, or with a length it never sends.
//
//     FakeSwaySocket sway([](std::uint32_t type, const std::string&) {
//         return FakeSwaySocket::Answer::whole("[]");
//     });
//     setenv("SWAYSOCK", sway.path().c_str(), 1);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeSwaySocket {
public:
    struct Answer {
        enum class Way {
            whole,    // the framed body at once
            trickle,  // the framed body a byte every msPerByte
            never,    // nothing; the connection stays open
        };
        Way way = Way::whole;
        std::string body;
        int msPerByte = 0;
        // The length the header gives; the body's own when 0.
        std::uint32_t announced = 0;

        static Answer whole(std::string body, std::uint32_t announced = 0) {
            return Answer{Way::whole, std::move(body), 0, announced};
        }
        static Answer trickled(std::string body, int msPerByte) {
            return Answer{Way::trickle, std::move(body), msPerByte, 0};
        }
        static Answer never() { return Answer{Way::never, "", 0, 0}; }
    };
    // Given each message's type and payload.
    using Script = std::function<Answer(std::uint32_t type, const std::string& payload)>;

    explicit FakeSwaySocket(Script script);
    ~FakeSwaySocket();
    FakeSwaySocket(const FakeSwaySocket&) = delete;
    FakeSwaySocket& operator=(const FakeSwaySocket&) = delete;

    const std::string& path() const { return path_; }
    // Every message so far as "type payload", in order.
    std::vector<std::string> messages() const;
    // Whether `count` messages have come, waiting at most `ms`.
    bool waitForMessages(std::size_t count, int ms) const;

    // What sway answers to a command that worked, and to get_outputs for a
    // desktop of one 640 x 480 output.
    static std::string commandsDone(int count = 1);
    static std::string oneOutput();

private:
    void serve();
    void converse(int connection);
    // Sleeps `ms`; false once the socket is being closed.
    bool pause(int ms);

    Script script_;
    std::string directory_;
    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> messages_;
    std::thread thread_;
};

// A stand-in for an Android device's adbd, reached by Debian's adb over TCP
// (`adb connect 127.0.0.1:PORT`), for tests and benchmarks that run the real
// forwarder. It answers the host's CNXN, keeps the reverse forwards the host
// asks for (`reverse:forward:`, `reverse:killforward:`,
// `reverse:killforward-all`, `reverse:list-forward`) and, as the device does
// when an app connects to a reversed port, opens `tcp:PORT` streams towards
// the host and collects what arrives on them. Like adbd, it forgets its
// reverse forwards when the host's connection ends.
//
// One thread serves the host's connection; the methods may be called from
// any other thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AdbDeviceStandIn {
public:
    AdbDeviceStandIn() = default;
    ~AdbDeviceStandIn();
    AdbDeviceStandIn(const AdbDeviceStandIn&) = delete;
    AdbDeviceStandIn& operator=(const AdbDeviceStandIn&) = delete;

    // Listens on a free port of 127.0.0.1.
    bool start();
    int port() const { return port_; }
    // The serial the host gives the device after `adb connect`.
    std::string serial() const { return "127.0.0.1:" + std::to_string(port_); }

    bool connected() const;
    // Device side ("tcp:7777") to host side, as the host set them.
    std::map<std::string, std::string> reverses() const;
    bool waitForReverse(const std::string& deviceSide, int seconds) const;
    bool waitForConnected(bool connected, int seconds) const;

    // The next `count` reverse forward requests are refused, as a device
    // refuses one it cannot bind.
    void refuseReverses(int count);

    // An app connects to the reversed `deviceSide`: a stream is opened
    // towards the host. Returns its id, or 0 when there is no such reverse
    // or no host.
    std::uint32_t openReversed(const std::string& deviceSide);
    // Until the host has answered the open: true for OKAY, false for CLSE or
    // when `seconds` pass.
    bool waitOpened(std::uint32_t stream, int seconds) const;
    // Bytes that arrived, each chunk with its arrival (CLOCK_MONOTONIC, µs).
    struct Chunk {
        std::int64_t arrivalUs = 0;
        std::vector<std::uint8_t> bytes;
    };
    // Moves the chunks that arrived since the last call into `out`.
    void take(std::uint32_t stream, std::vector<Chunk>& out);
    bool waitForBytes(std::uint32_t stream, std::size_t atLeast, int seconds) const;
    // Whether the host closed the stream (waiting at most `seconds`).
    bool waitClosedByHost(std::uint32_t stream, int seconds) const;
    // The app stops reading: no more acknowledgements, so the host sends
    // nothing further on this stream.
    void stopTaking(std::uint32_t stream);
    // The app closes its connection.
    void close(std::uint32_t stream);

    // The device's own localhost, as a browser on the device reaches a
    // reversed port: listens on a free port of 127.0.0.1 and carries each
    // connection made to it as one stream opened towards `deviceSide`'s
    // reverse, bytes both ways (one write in flight each way, as adbd has
    // it), and the close of either end to the other. Returns the port, or
    // 0 when it cannot listen.
    int forwardLocalPort(const std::string& deviceSide);
    // Streams opened this way so far.
    int forwardedConnections() const;

    static std::int64_t nowUs();

private:
    struct Stream {
        std::uint32_t remote = 0;  // the host's id; 0 until it answered the open
        bool answered = false;
        bool opened = false;
        bool closed = false;
        bool taking = true;
        bool closeAfterAck = false;  // a service stream ends once its reply is taken
        int localFd = -1;            // the device-side connection it carries, if any
        bool writeInFlight = false;  // a WRTE of the local bytes waits for its OKAY
        std::size_t total = 0;
        std::vector<Chunk> chunks;
    };

    void serve();
    // `listenFd` is the forward listener as the poll saw it, read under the
    // lock: forwardLocalPort may replace it meanwhile.
    void acceptForwarded(int listenFd);
    void carryLocal(std::uint32_t id);
    void closeLocal(Stream& s);
    void handle(int fd, std::vector<std::uint8_t>& pending);
    void dropHost();
    void answerService(std::uint32_t hostId, const std::string& service);
    void sendLocked(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1, const std::string& payload);
    template <class Ready>
    bool waitUntil(int seconds, Ready ready) const;

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    int hostFd_ = -1;
    bool online_ = false;
    std::uint32_t maxPayload_ = 4096;
    std::uint32_t nextId_ = 1;
    int reversesToRefuse_ = 0;
    std::map<std::string, std::string> reverses_;
    std::map<std::uint32_t, Stream> streams_;
    int forwardFd_ = -1;
    std::string forwardSide_;
    int forwarded_ = 0;
};

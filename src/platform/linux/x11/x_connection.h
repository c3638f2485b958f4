// One XCB connection to the X server named by DISPLAY, with the extensions
// the DXGI layer and the pointer calls rely on. XCB rather than Xlib: a
// vanished server must show up as a broken connection the layer can report,
// where Xlib's I/O error handler would end the process.
//
// No wait on the server is unbounded. XCB itself waits for a reply as long
// as the socket stays open, so a stopped or hung server would hold the
// caller for ever; here every reply is awaited for at most kAnswerMs, and a
// server that does not answer in that time is taken for gone: the
// connection counts as broken from then on, and its owner opens a new one
// when it tries again.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::x {

// How long the layer waits for the server to answer one request, or to
// accept a new connection. A server that answers at all does so within
// milliseconds.
constexpr int kAnswerMs = 1000;

class Connection {
public:
    // Null when no display can be reached, or when the server did not
    // complete the connection within kAnswerMs; `silent`, when given, then
    // tells the latter (a server that is there but does not answer).
    static std::shared_ptr<Connection> open(bool* silent = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return root_; }
    // Bits per pixel of the root window's images (32 for the depths we copy).
    int rootBitsPerPixel() const { return rootBpp_; }
    int rootDepth() const { return rootDepth_; }
    int fd() const { return xcb_get_file_descriptor(c_); }
    // The longest request the server takes, in 4-byte units (asking XCB
    // for it later could mean a round trip without a bound).
    std::uint32_t maximumRequestLength() const { return maximumRequestLength_; }
    // The server went away, refused us, or left a request unanswered.
    bool broken() const { return hungUp_ || unanswered_ || xcb_connection_has_error(c_) != 0; }
    // Broken because the server left a request unanswered (rather than
    // because its socket closed): a new connection would most likely wait
    // in vain as well.
    bool unanswered() const { return unanswered_; }
    // Looks, without waiting or reading, whether the server has hung up, so
    // that a server that went away shows as broken() before a request goes
    // out on its dead socket.
    void notice();

    // The reply to request `sequence` (a cookie's), waiting at most
    // kAnswerMs. Null when the server refused the request (its error in
    // `error` when given, to be freed), when the connection is broken, or
    // when no answer came in time, which breaks the connection.
    void* reply(unsigned int sequence, xcb_generic_error_t** error = nullptr);
    template <typename Reply, typename Cookie>
    Reply* await(Cookie cookie, xcb_generic_error_t** error = nullptr) {
        return static_cast<Reply*>(reply(cookie.sequence, error));
    }
    // Whether the server carried out a checked request without an error,
    // waiting at most kAnswerMs.
    bool accepted(xcb_void_cookie_t cookie);

    bool hasRandrMonitors = false;  // RandR 1.5: monitors
    bool hasDamage = false;
    bool hasXfixes = false;  // version 2 or later: regions and cursor images
    bool hasShm = false;
    bool hasXi2 = false;   // XInput 2.2: raw pointer motion from any client
    bool hasDri3 = false;  // the server renders with a device it can hand out
    std::uint8_t randrEventBase = 0;
    std::uint8_t damageEventBase = 0;
    std::uint8_t xfixesEventBase = 0;
    std::uint8_t xinputOpcode = 0;  // generic events carry the extension's opcode

private:
    Connection() = default;
    // open()'s work; it may wait on the server without bound, so open()
    // runs it where it can be left behind.
    static std::shared_ptr<Connection> openNow();
    xcb_connection_t* c_ = nullptr;
    bool hungUp_ = false;
    bool unanswered_ = false;
    std::uint32_t maximumRequestLength_ = 0;
    xcb_window_t root_ = 0;
    int rootDepth_ = 0;
    int rootBpp_ = 0;
};

// The display's name as the user gave it ("host:0.0" or ":1"), for the
// adapter's description; empty when DISPLAY names nothing usable.
std::string displayName();

}  // namespace platform::x

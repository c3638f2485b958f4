// One XCB connection to the X server named by DISPLAY, with the extensions
// the DXGI layer and the pointer calls rely on. XCB rather than Xlib: a
// vanished server must show up as a broken connection the layer can report,
// where Xlib's I/O error handler would end the process.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace platform::x {

class Connection {
public:
    // Null when no display can be reached.
    static std::shared_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return root_; }
    // Bits per pixel of the root window's images (32 for the depths we copy).
    int rootBitsPerPixel() const { return rootBpp_; }
    int rootDepth() const { return rootDepth_; }
    int fd() const { return xcb_get_file_descriptor(c_); }
    bool broken() const { return xcb_connection_has_error(c_) != 0; }

    bool hasRandrMonitors = false;  // RandR 1.5: monitors
    bool hasDamage = false;
    bool hasXfixes = false;         // version 2 or later: regions and cursor images
    bool hasShm = false;
    bool hasXi2 = false;            // XInput 2.2: raw pointer motion from any client
    std::uint8_t randrEventBase = 0;
    std::uint8_t damageEventBase = 0;
    std::uint8_t xfixesEventBase = 0;
    std::uint8_t xinputOpcode = 0;  // generic events carry the extension's opcode

private:
    Connection() = default;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    int rootDepth_ = 0;
    int rootBpp_ = 0;
};

// The display's name as the user gave it ("host:0.0" or ":1"), for the
// adapter's description; empty when DISPLAY names nothing usable.
std::string displayName();

}  // namespace platform::x

// The X server's pointer as a cursor source: position, shape serial and
// image from XFixes, on a connection of its own made when first needed.
#pragma once

#include <xcb/xfixes.h>

#include <cstdint>
#include <memory>

#include "platform/dxgi_backend.h"
#include "platform/linux/x11/x_connection.h"

namespace platform::x {

class CursorSource final : public cursor::Source {
public:
    bool current(POINT& position, bool& showing, std::uint32_t& serial) override;
    bool image(std::uint32_t serial, cursor::Image& out) override;
    // Asks for the pointer now without waiting, because a desktop image was
    // just taken: the pointer drawn into it is then the one of that moment,
    // and the next look at the pointer takes this answer, which is most
    // likely in already, instead of a round trip behind whatever keeps the
    // server busy by then. Nothing while no connection is open.
    void askAhead();

private:
    bool fetch();
    // The answer asked for ahead, if it was asked for recently enough.
    xcb_xfixes_get_cursor_image_reply_t* takeAskedAhead();

    std::shared_ptr<Connection> connection_;
    bool askedAhead_ = false;
    xcb_xfixes_get_cursor_image_cookie_t askedCookie_{};
    std::int64_t askedUs_ = 0;
    cursor::Image last_;
    POINT position_{0, 0};
};

// The one source the program uses when no test has set another.
CursorSource& serverCursor();

}  // namespace platform::x

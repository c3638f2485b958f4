// The X server's pointer as a cursor source: position, shape serial and
// image from XFixes, on a connection of its own made when first needed.
#pragma once

#include <memory>

#include "platform/dxgi_backend.h"
#include "platform/linux/x11/x_connection.h"

namespace platform::x {

class CursorSource final : public cursor::Source {
public:
    bool current(POINT& position, bool& showing, std::uint32_t& serial) override;
    bool image(std::uint32_t serial, cursor::Image& out) override;

private:
    bool fetch();

    std::shared_ptr<Connection> connection_;
    cursor::Image last_;
    POINT position_{0, 0};
};

// The one source the program uses when no test has set another.
CursorSource& serverCursor();

}  // namespace platform::x

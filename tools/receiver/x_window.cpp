/*
 * Shows 32-bit pixels in an X window over one XCB connection, which the object owns and closes in
 * its destructor. open must succeed before show or poll is called, because both use the connection
 * without a null check. Requests are queued by XCB, so open and show end with a flush to send
 * them.
 */
#include "x_window.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace receiver {

XWindow::~XWindow() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

// Passing 0 for only_if_exists makes the server create a name it does not know yet. The reply is
// heap memory owned by the caller; without one the result is 0, and free accepts the null.
static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return a;
}

bool XWindow::open(int width, int height) {
    connection_ = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through the connection's error state, so that is checked too.
    // After a failure the pointer is kept, and the destructor releases it.
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // Only a 24-bit root is accepted, since show sends its four-byte pixels without converting
    // them.
    if (screen == nullptr || screen->root_depth != 24) return false;
    depth_ = screen->root_depth;
    width_ = width;
    height_ = height;
    window_ = xcb_generate_id(connection_);
    uint32_t values[2] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "vym-receiver";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(title) - 1, title);
    xcb_atom_t protocols = atom(connection_, "WM_PROTOCOLS");
    deleteAtom_ = atom(connection_, "WM_DELETE_WINDOW");
    // Listing WM_DELETE_WINDOW asks the window manager to send a message on close instead of
    // cutting the connection; poll looks for it.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, protocols, XCB_ATOM_ATOM, 32, 1, &deleteAtom_);
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    return true;
}

int XWindow::fd() const { return connection_ != nullptr ? xcb_get_file_descriptor(connection_) : -1; }

// The pixels must hold at least width x height x 4 bytes for the size given to open, as the
// vector's length is not checked.
void XWindow::show(const std::vector<std::uint8_t>& pixels) {
    // One PutImage request holds at most the server's maximum request
    // length, so large pictures go in bands of rows.
    std::uint32_t maxBytes = xcb_get_maximum_request_length(connection_) * 4u - 64u;
    std::uint32_t rowBytes = static_cast<std::uint32_t>(width_) * 4u;
    // The limit counts four-byte units, and 64 bytes are kept back for the request header. A limit
    // of 65535 units leaves 262076 bytes, so at 1920 pixels (7680 bytes a row) a band has 34 rows.
    int rowsPerRequest = std::max(1, static_cast<int>(maxBytes / rowBytes));
    for (int y = 0; y < height_; y += rowsPerRequest) {
        int rows = std::min(rowsPerRequest, height_ - y);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(width_),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, depth_, rowBytes * rows,
                      pixels.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    xcb_flush(connection_);
}

bool XWindow::poll() {
    if (xcb_connection_has_error(connection_) != 0) return false;
    bool open = true;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask removes the top bit, which marks events sent by another client, as a window
        // manager's close message is.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // The loop goes on after a close request so that every queued event is still freed.
            if (message->data.data32[0] == deleteAtom_) open = false;
        }
        std::free(event);
    }
    return open;
}

}  // namespace receiver

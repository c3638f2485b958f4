#include "platform/linux/x11/x_cursor_source.h"

#include <xcb/xfixes.h>

#include <cstdlib>

#include "platform/linux/d3d/capture_clock.h"

namespace platform::x {

namespace {

// How old an answer asked for ahead may be: the picture it is drawn into
// is made within a few milliseconds of its desktop image, and an older
// answer came from an image that no picture was made of.
constexpr std::int64_t kAskedAheadUs = 4000;

}  // namespace

void CursorSource::askAhead() {
    if (connection_ == nullptr || connection_->broken()) return;
    // A newer image asks again: the older answer is of no use any more.
    if (askedAhead_) xcb_discard_reply(connection_->get(), askedCookie_.sequence);
    askedCookie_ = xcb_xfixes_get_cursor_image(connection_->get());
    xcb_flush(connection_->get());
    askedUs_ = dxgi::monotonicUs();
    askedAhead_ = true;
}

xcb_xfixes_get_cursor_image_reply_t* CursorSource::takeAskedAhead() {
    if (!askedAhead_) return nullptr;
    askedAhead_ = false;
    if (connection_ == nullptr || connection_->broken()) return nullptr;
    if (dxgi::monotonicUs() - askedUs_ > kAskedAheadUs) {
        xcb_discard_reply(connection_->get(), askedCookie_.sequence);
        return nullptr;
    }
    return connection_->await<xcb_xfixes_get_cursor_image_reply_t>(askedCookie_);
}

bool CursorSource::fetch() {
    xcb_xfixes_get_cursor_image_reply_t* reply = takeAskedAhead();
    for (int attempt = 0; reply == nullptr; ++attempt) {
        // A server that went away (and perhaps came back) is found out
        // before the query goes out on the old socket, and asked on a new
        // connection, so the pointer comes back with the display.
        if (connection_ != nullptr) connection_->notice();
        if (connection_ != nullptr && connection_->broken()) connection_.reset();
        if (connection_ == nullptr) connection_ = Connection::open();
        if (connection_ == nullptr || !connection_->hasXfixes) return false;
        xcb_xfixes_get_cursor_image_cookie_t asked = xcb_xfixes_get_cursor_image(connection_->get());
        reply = connection_->await<xcb_xfixes_get_cursor_image_reply_t>(asked);
        // A socket that closed just now gets one more try on a new
        // connection; a server that did not answer is not asked again here.
        if (reply == nullptr && (attempt > 0 || !connection_->broken() || connection_->unanswered())) return false;
    }
    position_ = POINT{reply->x, reply->y};
    last_.serial = reply->cursor_serial != 0 ? reply->cursor_serial : 1;
    last_.width = reply->width;
    last_.height = reply->height;
    last_.hotX = reply->xhot;
    last_.hotY = reply->yhot;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
    int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
    if (count < last_.width * last_.height) {
        last_.width = 0;
        last_.height = 0;
        count = 0;
    }
    last_.argb.assign(pixels, pixels + count);
    std::free(reply);
    return true;
}

bool CursorSource::current(POINT& position, bool& showing, std::uint32_t& serial) {
    if (!fetch()) return false;
    position = position_;
    // X has no notion of a hidden pointer that a client could ask for; a
    // hidden one shows as an image without any visible pixel.
    showing = false;
    for (std::uint32_t pixel : last_.argb) {
        if ((pixel >> 24) != 0) {
            showing = true;
            break;
        }
    }
    serial = last_.serial;
    return true;
}

bool CursorSource::image(std::uint32_t serial, cursor::Image& out) {
    // The image is nearly always the one just reported; otherwise the
    // server may have moved on to another shape, and a stale handle finds
    // nothing.
    if (last_.serial != serial && !fetch()) return false;
    if (last_.serial != serial) return false;
    out = last_;
    return true;
}

CursorSource& serverCursor() {
    static CursorSource source;
    return source;
}

}  // namespace platform::x

#include "platform/linux/x11/x_connection.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace platform::x {

namespace {

template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
};

xcb_screen_t* screenOf(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
        if (i == number) return it.data;
    return nullptr;
}

int bitsPerPixel(xcb_connection_t* c, int depth) {
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c));
    for (; it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel;
    return 0;
}

}  // namespace

std::shared_ptr<Connection> Connection::open() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (c == nullptr) return nullptr;
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_t* screen = screenOf(c, screenNumber);
    if (screen == nullptr) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::shared_ptr<Connection> made(new Connection());
    made->c_ = c;
    made->root_ = screen->root;
    made->rootDepth_ = screen->root_depth;
    made->rootBpp_ = bitsPerPixel(c, screen->root_depth);

    // The version requests go out together; each extension is usable only
    // once its version has been agreed.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    bool haveRandr = randr != nullptr && randr->present;
    bool haveDamage = damage != nullptr && damage->present;
    bool haveXfixes = xfixes != nullptr && xfixes->present;
    bool haveShm = shm != nullptr && shm->present;
    bool haveXinput = xinput != nullptr && xinput->present;
    xcb_randr_query_version_cookie_t randrCookie{};
    xcb_xfixes_query_version_cookie_t xfixesCookie{};
    xcb_damage_query_version_cookie_t damageCookie{};
    xcb_shm_query_version_cookie_t shmCookie{};
    xcb_input_xi_query_version_cookie_t xinputCookie{};
    if (haveRandr) randrCookie = xcb_randr_query_version(c, 1, 5);
    if (haveXfixes) xfixesCookie = xcb_xfixes_query_version(c, 5, 0);
    if (haveDamage) damageCookie = xcb_damage_query_version(c, 1, 1);
    if (haveShm) shmCookie = xcb_shm_query_version(c);
    if (haveXinput) xinputCookie = xcb_input_xi_query_version(c, 2, 2);
    if (haveRandr) {
        Freed<xcb_randr_query_version_reply_t> r{xcb_randr_query_version_reply(c, randrCookie, nullptr)};
        made->hasRandrMonitors = r.reply != nullptr && (r.reply->major_version > 1 || r.reply->minor_version >= 5);
        made->randrEventBase = randr->first_event;
    }
    if (haveXfixes) {
        Freed<xcb_xfixes_query_version_reply_t> r{xcb_xfixes_query_version_reply(c, xfixesCookie, nullptr)};
        made->hasXfixes = r.reply != nullptr && r.reply->major_version >= 2;
        made->xfixesEventBase = xfixes->first_event;
    }
    if (haveDamage) {
        Freed<xcb_damage_query_version_reply_t> r{xcb_damage_query_version_reply(c, damageCookie, nullptr)};
        made->hasDamage = r.reply != nullptr;
        made->damageEventBase = damage->first_event;
    }
    if (haveShm) {
        Freed<xcb_shm_query_version_reply_t> r{xcb_shm_query_version_reply(c, shmCookie, nullptr)};
        made->hasShm = r.reply != nullptr;
    }
    if (haveXinput) {
        Freed<xcb_input_xi_query_version_reply_t> r{xcb_input_xi_query_version_reply(c, xinputCookie, nullptr)};
        made->hasXi2 = r.reply != nullptr &&
                       (r.reply->major_version > 2 || (r.reply->major_version == 2 && r.reply->minor_version >= 2));
        made->xinputOpcode = xinput->major_opcode;
    }
    if (made->broken()) return nullptr;
    return made;
}

Connection::~Connection() {
    if (c_ != nullptr) xcb_disconnect(c_);
}

std::string displayName() {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // xcb_parse_display reads DISPLAY itself when given no name, exactly as
    // xcb_connect does, so the name shown is the display connected to.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) return {};
    std::string name = host != nullptr ? host : "";
    std::free(host);
    name += ":" + std::to_string(display);
    if (screen != 0) name += "." + std::to_string(screen);
    return name;
}

}  // namespace platform::x

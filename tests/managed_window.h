// A window as a person has one on the tablet's monitor: placed there under
// openbox, then maximised as the title bar's button would, and where it
// lies afterwards. Shared by the tests that check that windows on the
// tablet's monitor are where the person put them.
#pragma once

#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "x_server.h"

namespace managed {

inline bool openboxInstalled() { return ::access("/usr/bin/openbox", X_OK) == 0; }

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Where a window lies on the root window now, frame excluded.
inline bool placeOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, int& x, int& y, int& width,
                    int& height) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    const bool ok = g != nullptr && t != nullptr;
    if (ok) {
        x = t->dst_x;
        y = t->dst_y;
        width = g->width;
        height = g->height;
    }
    std::free(g);
    std::free(t);
    return ok;
}

// Until a window manager names its check window on the root (at most 10 s).
inline bool waitForManager(XClient& client) {
    xcb_connection_t* c = client.connection();
    const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    for (int i = 0; i < 200; ++i) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, client.root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool managed = r != nullptr && xcb_get_property_value_length(r) == 4;
        std::free(r);
        if (managed) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A window the program places at x, y (as a user-given position), filled
// with 0xRRGGBB, then asks to be maximised. Returns it.
inline xcb_window_t showMaximised(XClient& client, int x, int y, std::uint32_t rgb) {
    xcb_connection_t* c = client.connection();
    xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, client.root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL, &rgb);
    // WM_NORMAL_HINTS with the position the user asked for.
    std::uint32_t hints[18] = {1u /* USPosition */, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 300,
                               200};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    xcb_map_window(c, window);
    client.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xcb_client_message_event_t maximise{};
    maximise.response_type = XCB_CLIENT_MESSAGE;
    maximise.format = 32;
    maximise.window = window;
    maximise.type = internAtom(c, "_NET_WM_STATE");
    maximise.data.data32[0] = 1;  // add
    maximise.data.data32[1] = internAtom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    maximise.data.data32[2] = internAtom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    maximise.data.data32[3] = 1;  // from an application
    xcb_send_event(c, 0, client.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&maximise));
    client.sync();
    return window;
}

// Whether the window fills the monitor at left, 0 of width × height (all of
// it but the manager's title bar and borders, and nothing beside it),
// waiting up to 5 s for the manager to get there.
inline bool fills(XClient& client, xcb_window_t window, int left, int width, int height, std::string& where) {
    int x = 0, y = 0, w = 0, h = 0;
    for (int i = 0; i < 100; ++i) {
        if (placeOf(client.connection(), client.root(), window, x, y, w, h) && w >= width - 40 && h >= height - 80 &&
            x >= left && x + w <= left + width && y >= 0 && y + h <= height)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    where = std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
    return false;
}

}  // namespace managed

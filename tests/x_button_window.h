// A window of a test's own that hears the pointer's buttons on it: each
// press and release and where in the window, written out in words.
#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace xtest {

// What the window heard: its button presses and releases and where.
struct Heard {
    bool press;
    int button;
    int x, y;
};

class ButtonWindow {
public:
    ButtonWindow(xcb_connection_t* c, xcb_window_t root, int x, int y, int width, int height) : c_(c) {
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0x808080, 1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(c_, window_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    // Every press and release until `count` have come or two seconds pass.
    std::vector<Heard> hear(std::size_t count) {
        std::vector<Heard> heard;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (heard.size() < count && std::chrono::steady_clock::now() < until) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (e == nullptr) {
                pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
                poll(&p, 1, 50);
                continue;
            }
            const int type = e->response_type & 0x7F;
            if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
                heard.push_back(Heard{type == XCB_BUTTON_PRESS, b->detail, b->event_x, b->event_y});
            }
            std::free(e);
        }
        return heard;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

inline std::string words(const std::vector<Heard>& heard) {
    std::string s;
    for (const Heard& h : heard)
        s += (s.empty() ? "" : "; ") + std::string(h.press ? "press " : "release ") + std::to_string(h.button) +
             " at " + std::to_string(h.x) + "," + std::to_string(h.y);
    return s;
}

}  // namespace xtest

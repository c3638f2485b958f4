// The delay from a pointer event dispatched to the tablet's page to the X
// server's event it becomes: Debian's Chromium (headless) opens the page
// through a device stand-in connected to the running adb server, a window
// of ours covers the screen, and for each sample a mouse press (sent by
// the page at once) and a tap's lift (the click is made when the finger
// lifts) are dispatched with the debugging protocol; the time runs from
// just before the dispatch to our reading of the ButtonPress.
//
//   input_delay PORT SAMPLES
//
// PORT is the sender's (started with --web --input on a 1920x1080 screen);
// the page's viewport is 960x540 CSS pixels at two device pixels each, so
// CSS (x, y) is desktop (2x, 2y). Prints one line per kind: samples,
// median, 95th percentile and max.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "adb_device.h"
#include "chromium_page.h"

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The next event of `type` (press or release) within two seconds: when it
// was read, or a negative number.
double waitFor(xcb_connection_t* c, int type) {
    const double until = nowMs() + 2000;
    while (nowMs() < until) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (e == nullptr) {
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&p, 1, 5);
            continue;
        }
        const bool match = (e->response_type & 0x7F) == type;
        std::free(e);
        if (match) return nowMs();
    }
    return -1;
}

void report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%s: no samples\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: %zu samples, delay median %.2f ms, p95 %.2f ms, max %.2f ms\n", what, ms.size(), ms[ms.size() / 2],
                ms[ms.size() * 95 / 100], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: input_delay PORT SAMPLES\n");
        return 1;
    }
    const int port = std::atoi(argv[1]);
    const int samples = std::atoi(argv[2]);

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    const std::uint32_t values[] = {0x404040, 1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(x, window);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    AdbDeviceStandIn device;
    if (!device.start()) return 1;
    const std::string serial = device.serial();
    const std::string endpoint = "tcp:" + std::to_string(port);
    if (std::system(("adb connect " + serial + " >/dev/null").c_str()) != 0 || !device.waitForConnected(true, 10) ||
        std::system(("adb -s " + serial + " reverse " + endpoint + " " + endpoint).c_str()) != 0) {
        std::printf("input: the device stand-in could not be connected\n");
        return 1;
    }
    const int localPort = device.forwardLocalPort(endpoint);
    ChromiumPage browser;
    platform::json::Value ignored;
    if (localPort == 0 || !browser.start(960, 540, 2) ||
        !browser.navigate("http://127.0.0.1:" + std::to_string(localPort) + "/") ||
        !browser.waitUntil("window.vym && vym.pictures > 0", 30000) ||
        !browser.call("Emulation.setTouchEmulationEnabled", "{\"enabled\":true,\"maxTouchPoints\":5}", ignored)) {
        std::printf("input: the page showed no picture\n");
        return 1;
    }
    ::sleep(2);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(20, 60), place(100, 440);
    std::vector<double> mouse, tap;
    auto mouseEvent = [&](const char* type, int px, int py, int buttons) {
        char params[200];
        std::snprintf(params, sizeof params,
                      "{\"type\":\"%s\",\"x\":%d,\"y\":%d,\"button\":\"left\",\"buttons\":%d,\"clickCount\":1}", type,
                      px, py, buttons);
        return browser.call("Input.dispatchMouseEvent", params, ignored);
    };
    for (int i = 0; i < samples; ++i) {
        const int px = place(random), py = place(random) / 2 + 50;
        mouseEvent("mouseMoved", px, py, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        double start = nowMs();
        mouseEvent("mousePressed", px, py, 1);
        double heard = waitFor(x, XCB_BUTTON_PRESS);
        if (heard > 0) mouse.push_back(heard - start);
        mouseEvent("mouseReleased", px, py, 0);
        waitFor(x, XCB_BUTTON_RELEASE);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));

        const std::string at = "[{\"x\":" + std::to_string(px) + ",\"y\":" + std::to_string(py) + ",\"id\":1}]";
        browser.call("Input.dispatchTouchEvent", "{\"type\":\"touchStart\",\"touchPoints\":" + at + "}", ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        start = nowMs();
        browser.call("Input.dispatchTouchEvent", "{\"type\":\"touchEnd\",\"touchPoints\":[]}", ignored);
        heard = waitFor(x, XCB_BUTTON_PRESS);
        if (heard > 0) tap.push_back(heard - start);
        waitFor(x, XCB_BUTTON_RELEASE);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }
    report("mouse press to X button press", mouse);
    report("finger lifted to X button press (tap)", tap);
    (void)!std::system(("adb disconnect " + serial + " >/dev/null").c_str());
    xcb_disconnect(x);
    return 0;
}

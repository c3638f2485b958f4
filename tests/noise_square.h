// A square of fresh noise painted on the root window of an X server 200
// times a second, from a thread of the test: every picture of it costs the
// encoder about the same number of bytes.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "x_server.h"

// Paints a `side` x `side` square of fresh noise at (40, 40).
inline void paintNoise(XClient& client, int side, std::uint32_t& seed) {
    xcb_connection_t* c = client.connection();
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, client.root(), 0, nullptr);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
    for (std::uint32_t& px : pixels) {
        seed = seed * 1664525u + 1013904223u;
        px = seed >> 8;
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, client.root(), gc, static_cast<std::uint16_t>(side),
                  static_cast<std::uint16_t>(side), 40, 40, 0, 24, static_cast<std::uint32_t>(pixels.size() * 4),
                  reinterpret_cast<const std::uint8_t*>(pixels.data()));
    xcb_free_gc(c, gc);
    client.sync();
}

// Keeps a square of noise changing 200 times a second, so that every
// picture carries about the same number of bytes whatever the picture
// rate: the stream's rate follows the picture rate.
class NoiseSquare {
public:
    NoiseSquare(const std::string& display, int side) {
        thread_ = std::thread([this, display, side] {
            XClient client(display);
            std::uint32_t seed = 1;
            while (client.connected() && !stop_) {
                paintNoise(client, side, seed);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~NoiseSquare() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Copies parts of the root window into a BGRA texture: through a shared
// memory segment (MIT-SHM) where the server offers it, so the pixels cross
// no socket, otherwise through plain GetImage requests.
#pragma once

#include <xcb/shm.h>

#include <cstdint>

#include "platform/linux/texture.h"
#include "platform/linux/x_connection.h"

namespace platform::x {

class ImageGrabber {
public:
    ImageGrabber() = default;
    ~ImageGrabber();
    ImageGrabber(const ImageGrabber&) = delete;
    ImageGrabber& operator=(const ImageGrabber&) = delete;

    // Room for images of up to `width` × `height`. False only when the
    // connection fails; a server without MIT-SHM falls back to GetImage.
    bool open(Connection& connection, int width, int height);
    // Copies the root window's rectangle (x, y, width, height) into the
    // texture at (toX, toY), alpha set opaque. False when the server did not
    // answer (the connection is gone or the rectangle left the screen).
    bool grab(int x, int y, int width, int height, d3d::Texture& to, int toX, int toY);

private:
    bool grabShared(int x, int y, int width, int height, d3d::Texture& to, int toX, int toY);
    bool grabPlain(int x, int y, int width, int height, d3d::Texture& to, int toX, int toY);

    Connection* connection_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    std::uint8_t* memory_ = nullptr;
    std::size_t bytes_ = 0;
};

// Rows of 32-bit pixels into the texture with the alpha byte set: X leaves
// it undefined in a depth-24 image, and BGRA consumers read it.
void copyOpaqueRows(const std::uint8_t* from, std::size_t fromPitch, int width, int height, d3d::Texture& to,
                    int toX, int toY);

}  // namespace platform::x

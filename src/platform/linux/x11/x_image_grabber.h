// Copies parts of the root window into a monitor-sized BGRA frame texture.
// Where the server offers MIT-SHM, the frame texture itself lives in a
// shared-memory segment, and the server writes whole-width bands of changed
// rows straight into it: no pixel crosses the socket or is copied again.
// Narrow changes go through a second, smaller segment and are copied into
// place, so that a small change costs little; without MIT-SHM, plain
// GetImage requests carry the pixels. The alpha byte is what the X server
// holds (undefined for a depth-24 screen, as in a desktop image elsewhere).
#pragma once

#include <xcb/shm.h>

#include <cstdint>
#include <vector>

#include "platform/linux/d3d/texture.h"
#include "platform/linux/x11/x_connection.h"

namespace platform::x {

class ImageGrabber {
public:
    ImageGrabber() = default;
    ~ImageGrabber();
    ImageGrabber(const ImageGrabber&) = delete;
    ImageGrabber& operator=(const ImageGrabber&) = delete;

    // Makes the frame texture for a monitor of `width` × `height`. False
    // when the connection fails or the texture cannot be made.
    bool open(Connection& connection, int width, int height);
    // The frame texture; the grabber holds one reference.
    d3d::Texture* frame() const { return frame_; }
    // A rectangle of the root window (x, y, width, height) and where it goes
    // in the frame (toX, toY).
    struct Part {
        int x, y, width, height, toX, toY;
    };
    // Copies each part of the root window into the frame, whose rows lie
    // wholly on the root window from x `frameLeft` on. Every part is asked
    // for before any answer is awaited: one round trip instead of one per
    // part, and the server reads the parts one after the other, so that a
    // client's drawing does not fall between two parts of the same image.
    // False when the server did not answer.
    bool grabAll(const std::vector<Part>& parts, int frameLeft);

private:
    struct Segment {
        xcb_shm_seg_t id = 0;
        std::uint8_t* memory = nullptr;
        std::size_t bytes = 0;
    };
    bool attach(Segment& segment, std::size_t bytes);
    bool grabPlain(int x, int y, int width, int height, int toX, int toY);
    // A request sent and not yet answered; staged ones are copied into the
    // frame from `stagingOffset` once answered.
    struct Pending {
        xcb_shm_get_image_cookie_t cookie;
        bool staged;
        std::size_t stagingOffset;
        Part part;
    };
    bool awaitPending();

    Connection* connection_ = nullptr;
    d3d::Texture* frame_ = nullptr;
    Segment frameSegment_;  // the frame texture's memory
    Segment staging_;       // narrow changes
    int width_ = 0;
    std::vector<Pending> pending_;
};

// Rows of 32-bit pixels into the texture at (toX, toY).
void copyRows(const std::uint8_t* from, std::size_t fromPitch, int width, int height, d3d::Texture& to, int toX,
              int toY);

}  // namespace platform::x

// Copies parts of the root window into a monitor-sized BGRA frame texture.
// Where the server offers MIT-SHM, the frame texture itself lives in a
// shared-memory segment, and the server writes whole-width bands of changed
// rows straight into it: no pixel crosses the socket or is copied again.
// Narrow changes go through a second, smaller segment and are copied into
// place, so that a small change costs little; without MIT-SHM, plain
// GetImage requests carry the pixels. The alpha byte is what the X server
// holds (undefined for a depth-24 screen, as in a desktop image elsewhere).
//
// The frame lives in two such segments in turn and lends the one it is in
// to the copy the caller takes of it (the desktop image), which then costs
// no bytes. While that copy reads the segment, the next grab goes into the
// other one, and asks the server also for what changed since that one was
// last the frame's, so that it holds the whole image again.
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
    // Copies each part of the root window into the frame, whose top-left
    // pixel is the root window's (`frameLeft`, `frameTop`). Every part is asked
    // for before any answer is awaited: one round trip instead of one per
    // part, and the server reads the parts one after the other, so that a
    // client's drawing does not fall between two parts of the same image.
    // False when the server did not answer.
    bool grabAll(const std::vector<Part>& parts, int frameLeft, int frameTop);

private:
    struct Segment {
        xcb_shm_seg_t id = 0;
        std::uint8_t* memory = nullptr;
        std::size_t bytes = 0;
        // For a frame segment that is not the frame's now: the frame's
        // version when it last was, that is the content it holds.
        std::uint64_t heldVersion = 0;
    };
    bool attach(Segment& segment, std::size_t bytes);
    // Moves the frame into the other segment when its own is lent; then
    // the parts of the frame that segment lacks go to `stale`, in frame
    // coordinates.
    void leaveLentSegment(std::vector<d3d::Area>& stale);
    // Sends the request for one part; `record` says whether it counts as a
    // write of the frame (a part that only brings a segment up to date
    // does not).
    bool request(const Part& part, bool record, int frameLeft, std::size_t& stagingUsed);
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
    Segment frameSegments_[2];  // the frame texture's memory, in turn; the second may be missing
    int current_ = 0;           // the one the frame is in
    Segment staging_;           // narrow changes
    int width_ = 0;
    int height_ = 0;
    std::vector<Pending> pending_;
};

// Where `part` goes in the frame.
d3d::Area destination(const ImageGrabber::Part& part);
// The parts of `areas` (frame coordinates) that no part's destination
// covers.
std::vector<d3d::Area> uncovered(const std::vector<d3d::Area>& areas, const std::vector<ImageGrabber::Part>& parts);

// Rows of 32-bit pixels into the texture at (toX, toY).
void copyRows(const std::uint8_t* from, std::size_t fromPitch, int width, int height, d3d::Texture& to, int toX,
              int toY);

}  // namespace platform::x

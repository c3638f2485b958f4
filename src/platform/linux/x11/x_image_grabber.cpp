#include "platform/linux/x11/x_image_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/linux/d3d/capture_descriptions.h"

namespace platform::x {

void copyRows(const std::uint8_t* from, std::size_t fromPitch, int width, int height, d3d::Texture& to, int toX,
              int toY) {
    std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(to.unrecordedRow(static_cast<UINT>(toY + y)) + static_cast<std::size_t>(toX) * 4,
                    from + static_cast<std::size_t>(y) * fromPitch, rowBytes);
}

std::vector<d3d::Area> uncovered(const std::vector<d3d::Area>& areas, const std::vector<ImageGrabber::Part>& parts) {
    std::vector<d3d::Area> covers;
    for (const ImageGrabber::Part& p : parts) covers.push_back(destination(p));
    return d3d::uncovered(areas, covers);
}

d3d::Area destination(const ImageGrabber::Part& part) {
    return d3d::areaOf(RECT{part.toX, part.toY, part.toX + part.width, part.toY + part.height});
}

ImageGrabber::~ImageGrabber() {
    bool talk = connection_ != nullptr && !connection_->broken();
    for (Segment* s : {&frameSegments_[0], &frameSegments_[1], &staging_}) {
        if (s->memory == nullptr) continue;
        if (talk) xcb_shm_detach(connection_->get(), s->id);
    }
    if (talk) xcb_flush(connection_->get());
    // The frame's memory goes with the frame texture, which a caller may
    // still hold.
    if (staging_.memory != nullptr) shmdt(staging_.memory);
    if (frame_ != nullptr) frame_->Release();
}

bool ImageGrabber::attach(Segment& segment, std::size_t bytes) {
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    xcb_shm_seg_t seg = xcb_generate_id(connection_->get());
    bool attached = connection_->accepted(xcb_shm_attach_checked(connection_->get(), seg, id, 0));
    // Marked for removal at once: the segment then goes away with the last
    // process that has it attached, even if this one is killed.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        // A server on another machine cannot attach our memory.
        shmdt(memory);
        return false;
    }
    segment = Segment{seg, static_cast<std::uint8_t*>(memory), bytes};
    return true;
}

bool ImageGrabber::open(Connection& connection, int width, int height) {
    connection_ = &connection;
    width_ = width;
    height_ = height;
    std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (connection.hasShm && attach(frameSegments_[0], frameBytes)) {
        // Without a second segment the frame stays in the first one and
        // lends nothing.
        if (!attach(frameSegments_[1], frameBytes)) frameSegments_[1] = Segment{};
        std::uint8_t* first = frameSegments_[0].memory;
        std::uint8_t* second = frameSegments_[1].memory;
        frame_ = d3d::Texture::createOver(dxgi::frameTextureDesc(width, height), first,
                                          static_cast<std::uint32_t>(width) * 4, [first, second] {
                                              shmdt(first);
                                              if (second != nullptr) shmdt(second);
                                          });
        if (frame_ == nullptr) {
            for (Segment& segment : frameSegments_) {
                if (segment.memory == nullptr) continue;
                xcb_shm_detach(connection.get(), segment.id);
                shmdt(segment.memory);
                segment = Segment{};
            }
        } else {
            if (second != nullptr) frame_->allowLending();
            if (!attach(staging_, frameBytes / 2 + 4)) staging_ = Segment{};
        }
    }
    if (frame_ == nullptr) frame_ = d3d::Texture::create(dxgi::frameTextureDesc(width, height), nullptr);
    return frame_ != nullptr && !connection.broken();
}

void ImageGrabber::leaveLentSegment(std::vector<d3d::Area>& stale) {
    stale.clear();
    Segment& now = frameSegments_[current_];
    Segment& next = frameSegments_[1 - current_];
    if (next.memory == nullptr || !frame_->lends(now.memory)) return;
    // Two copies taken at different times may hold both segments; the
    // older one then takes its own bytes.
    frame_->reclaim(next.memory);
    if (!frame_->areasWrittenSince(next.heldVersion, stale)) stale.assign(1, frame_->rows(0, frame_->height()));
    now.heldVersion = frame_->version();
    current_ = 1 - current_;
    frame_->switchStorage(next.memory);
}

bool ImageGrabber::grabAll(const std::vector<Part>& parts, int frameLeft, int frameTop) {
    pending_.clear();
    std::size_t stagingUsed = 0;
    std::vector<d3d::Area> stale;
    leaveLentSegment(stale);
    // What the segment lacks is asked for again, but for what the parts of
    // this frame bring anyway: mostly the same places change from one frame
    // to the next (a clock, a whole screen that moves).
    for (const d3d::Area& a : uncovered(stale, parts)) {
        const Part part{frameLeft + static_cast<int>(a.left),
                        frameTop + static_cast<int>(a.top),
                        static_cast<int>(a.right - a.left),
                        static_cast<int>(a.bottom - a.top),
                        static_cast<int>(a.left),
                        static_cast<int>(a.top)};
        if (!request(part, false, frameLeft, stagingUsed)) return false;
    }
    for (const Part& part : parts)
        if (!request(part, true, frameLeft, stagingUsed)) return false;
    return awaitPending();
}

bool ImageGrabber::request(const Part& part, bool record, int frameLeft, std::size_t& stagingUsed) {
    if (part.width <= 0 || part.height <= 0) return true;
    xcb_connection_t* c = connection_->get();
    const Segment& frameSegment = frameSegments_[current_];
    // Whole rows cost the server at most twice the changed area when it
    // writes them straight into the frame, and save a copy; narrower changes
    // go through the staging segment, cheaper on their own.
    const std::size_t bytes = static_cast<std::size_t>(part.width) * part.height * 4;
    const bool wholeRows = frameSegment.memory != nullptr && part.width * 2 >= width_;
    // Only the part counts as written, also where the server writes
    // whole rows into the frame: beside the part it writes the bytes the
    // frame already holds, or ones whose damage has yet to be read, and
    // that damage brings them in again with the next frame.
    if (record) frame_->noteWritten(destination(part));
    if (wholeRows) {
        const std::uint32_t offset = static_cast<std::uint32_t>(part.toY) * static_cast<std::uint32_t>(width_) * 4;
        pending_.push_back(
            Pending{xcb_shm_get_image(c, connection_->root(), static_cast<std::int16_t>(frameLeft),
                                      static_cast<std::int16_t>(part.y), static_cast<std::uint16_t>(width_),
                                      static_cast<std::uint16_t>(part.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                      frameSegment.id, offset),
                    false, 0, part});
        return true;
    }
    if (staging_.memory != nullptr && bytes <= staging_.bytes) {
        // Parts share the staging segment until it is full; then the
        // answers so far are taken before it is used again.
        if (stagingUsed + bytes > staging_.bytes) {
            if (!awaitPending()) return false;
            stagingUsed = 0;
        }
        pending_.push_back(
            Pending{xcb_shm_get_image(c, connection_->root(), static_cast<std::int16_t>(part.x),
                                      static_cast<std::int16_t>(part.y), static_cast<std::uint16_t>(part.width),
                                      static_cast<std::uint16_t>(part.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                      staging_.id, static_cast<std::uint32_t>(stagingUsed)),
                    true, stagingUsed, part});
        // Offsets stay 4-byte aligned: every part is whole pixels.
        stagingUsed += bytes;
        return true;
    }
    return awaitPending() && grabPlain(part.x, part.y, part.width, part.height, part.toX, part.toY);
}

bool ImageGrabber::awaitPending() {
    bool answered = true;
    // Every reply is taken, also after a failed one, so none is left behind.
    for (const Pending& p : pending_) {
        auto* reply = connection_->await<xcb_shm_get_image_reply_t>(p.cookie);
        if (reply == nullptr) {
            answered = false;
            continue;
        }
        std::free(reply);
        if (answered && p.staged)
            copyRows(staging_.memory + p.stagingOffset, static_cast<std::size_t>(p.part.width) * 4, p.part.width,
                     p.part.height, *frame_, p.part.toX, p.part.toY);
    }
    pending_.clear();
    return answered;
}

bool ImageGrabber::grabPlain(int x, int y, int width, int height, int toX, int toY) {
    xcb_connection_t* c = connection_->get();
    // One request may carry only so many bytes; large areas go in bands.
    int bandRows =
        static_cast<int>((connection_->maximumRequestLength() * 4u - 64u) / (static_cast<unsigned>(width) * 4u));
    if (bandRows < 1) bandRows = 1;
    for (int top = 0; top < height; top += bandRows) {
        int rows = height - top < bandRows ? height - top : bandRows;
        xcb_get_image_cookie_t cookie =
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y + top), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(rows), ~0u);
        auto* reply = connection_->await<xcb_get_image_reply_t>(cookie);
        if (reply == nullptr) return false;
        if (xcb_get_image_data_length(reply) >= width * rows * 4)
            copyRows(xcb_get_image_data(reply), static_cast<std::size_t>(width) * 4, width, rows, *frame_, toX,
                     toY + top);
        std::free(reply);
    }
    return true;
}

}  // namespace platform::x

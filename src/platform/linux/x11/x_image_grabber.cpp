#include "platform/linux/x11/x_image_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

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

ImageGrabber::~ImageGrabber() {
    bool talk = connection_ != nullptr && !connection_->broken();
    for (Segment* s : {&frameSegment_, &staging_}) {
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
    std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (connection.hasShm && attach(frameSegment_, frameBytes)) {
        std::uint8_t* memory = frameSegment_.memory;
        frame_ = d3d::Texture::createOver(dxgi::frameTextureDesc(width, height), memory, static_cast<std::uint32_t>(width) * 4,
                                          [memory] { shmdt(memory); });
        if (frame_ == nullptr) {
            xcb_shm_detach(connection.get(), frameSegment_.id);
            shmdt(memory);
            frameSegment_ = Segment{};
        } else if (!attach(staging_, frameBytes / 2 + 4)) {
            staging_ = Segment{};
        }
    }
    if (frame_ == nullptr) frame_ = d3d::Texture::create(dxgi::frameTextureDesc(width, height), nullptr);
    return frame_ != nullptr && !connection.broken();
}

bool ImageGrabber::grab(int x, int y, int width, int height, int toX, int toY, int frameLeft, bool wholeRowsOnScreen) {
    if (width <= 0 || height <= 0) return true;
    // The frame's readers copy only the rows that changed.
    frame_->noteRowsWritten(static_cast<UINT>(toY), static_cast<UINT>(toY + height));
    // Whole rows cost the server at most twice the changed area here and
    // save the copy; narrower changes are cheaper on their own.
    if (frameSegment_.memory != nullptr && wholeRowsOnScreen && width * 2 >= width_)
        return grabInPlace(frameLeft, y, height, toY);
    if (staging_.memory != nullptr && static_cast<std::size_t>(width) * height * 4 <= staging_.bytes)
        return grabStaged(x, y, width, height, toX, toY);
    return grabPlain(x, y, width, height, toX, toY);
}

bool ImageGrabber::grabInPlace(int frameLeft, int y, int height, int toY) {
    xcb_connection_t* c = connection_->get();
    std::uint32_t offset = static_cast<std::uint32_t>(toY) * static_cast<std::uint32_t>(width_) * 4;
    xcb_shm_get_image_cookie_t cookie =
        xcb_shm_get_image(c, connection_->root(), static_cast<std::int16_t>(frameLeft), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, frameSegment_.id, offset);
    auto* reply = connection_->await<xcb_shm_get_image_reply_t>(cookie);
    if (reply == nullptr) return false;
    std::free(reply);
    return true;
}

bool ImageGrabber::grabStaged(int x, int y, int width, int height, int toX, int toY) {
    xcb_connection_t* c = connection_->get();
    xcb_shm_get_image_cookie_t cookie =
        xcb_shm_get_image(c, connection_->root(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, staging_.id, 0);
    auto* reply = connection_->await<xcb_shm_get_image_reply_t>(cookie);
    if (reply == nullptr) return false;
    std::free(reply);
    copyRows(staging_.memory, static_cast<std::size_t>(width) * 4, width, height, *frame_, toX, toY);
    return true;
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

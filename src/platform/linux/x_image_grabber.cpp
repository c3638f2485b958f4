#include "platform/linux/x_image_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

namespace platform::x {

void copyOpaqueRows(const std::uint8_t* from, std::size_t fromPitch, int width, int height, d3d::Texture& to,
                    int toX, int toY) {
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(from + static_cast<std::size_t>(y) * fromPitch);
        auto* target = reinterpret_cast<std::uint32_t*>(to.row(static_cast<UINT>(toY + y))) + toX;
        for (int x = 0; x < width; ++x) target[x] = source[x] | 0xFF000000u;
    }
}

ImageGrabber::~ImageGrabber() {
    if (memory_ != nullptr) {
        if (connection_ != nullptr && !connection_->broken()) {
            xcb_shm_detach(connection_->get(), segment_);
            xcb_flush(connection_->get());
        }
        shmdt(memory_);
    }
}

bool ImageGrabber::open(Connection& connection, int width, int height) {
    connection_ = &connection;
    if (!connection.hasShm) return !connection.broken();
    std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return !connection.broken();
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return !connection.broken();
    }
    xcb_shm_seg_t segment = xcb_generate_id(connection.get());
    xcb_generic_error_t* error =
        xcb_request_check(connection.get(), xcb_shm_attach_checked(connection.get(), segment, id, 0));
    // Marked for removal at once: the segment then goes away with the last
    // process that has it attached, even if this one is killed.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        // A server on another machine cannot attach our memory.
        std::free(error);
        shmdt(memory);
        return !connection.broken();
    }
    segment_ = segment;
    memory_ = static_cast<std::uint8_t*>(memory);
    bytes_ = bytes;
    return true;
}

bool ImageGrabber::grab(int x, int y, int width, int height, d3d::Texture& to, int toX, int toY) {
    if (width <= 0 || height <= 0) return true;
    if (memory_ != nullptr && static_cast<std::size_t>(width) * height * 4 <= bytes_)
        return grabShared(x, y, width, height, to, toX, toY);
    return grabPlain(x, y, width, height, to, toX, toY);
}

bool ImageGrabber::grabShared(int x, int y, int width, int height, d3d::Texture& to, int toX, int toY) {
    xcb_connection_t* c = connection_->get();
    xcb_shm_get_image_cookie_t cookie =
        xcb_shm_get_image(c, connection_->root(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0);
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(c, cookie, nullptr);
    if (reply == nullptr) return false;
    std::free(reply);
    copyOpaqueRows(memory_, static_cast<std::size_t>(width) * 4, width, height, to, toX, toY);
    return true;
}

bool ImageGrabber::grabPlain(int x, int y, int width, int height, d3d::Texture& to, int toX, int toY) {
    xcb_connection_t* c = connection_->get();
    // One request may carry only so many bytes; large areas go in bands.
    int bandRows = static_cast<int>((xcb_get_maximum_request_length(c) * 4u - 64u) / (static_cast<unsigned>(width) * 4u));
    if (bandRows < 1) bandRows = 1;
    for (int top = 0; top < height; top += bandRows) {
        int rows = height - top < bandRows ? height - top : bandRows;
        xcb_get_image_cookie_t cookie =
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y + top), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(rows), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
        if (reply == nullptr) return false;
        if (xcb_get_image_data_length(reply) >= width * rows * 4)
            copyOpaqueRows(xcb_get_image_data(reply), static_cast<std::size_t>(width) * 4, width, rows, to, toX,
                           toY + top);
        std::free(reply);
    }
    return true;
}

}  // namespace platform::x

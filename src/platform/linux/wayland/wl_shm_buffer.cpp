/*
 * Creates a memfd, maps it here and shares it with the compositor as a wl_buffer, so both sides
 * see the same bytes.
 */
#include "platform/linux/wayland/wl_shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform::wl {

ShmBuffer::~ShmBuffer() {
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
    if (memory_ != nullptr) munmap(memory_, bytes_);
}

bool ShmBuffer::create(wl_shm* shm, int width, int height, int stride, std::uint32_t format) {
    // Pixels take four bytes, so a width of 1920 needs a stride of at least 7680; more is padding.
    if (shm == nullptr || width <= 0 || height <= 0 || stride < width * 4) return false;
    bytes_ = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    int fd = memfd_create("vym-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    // A new memfd is empty, and touching a mapping beyond its end raises SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(bytes_)) != 0) {
        close(fd);
        return false;
    }
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    memory_ = static_cast<std::uint8_t*>(memory);
    stride_ = stride;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes_));
    // The compositor keeps its own mapping; the pool only names the memory.
    close(fd);
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The buffer keeps the pool's memory alive by itself.
    wl_shm_pool_destroy(pool);
    return buffer_ != nullptr;
}

}  // namespace platform::wl

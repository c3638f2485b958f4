// A wl_buffer in anonymous shared memory (memfd) that the compositor copies
// frames into and this process reads.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

namespace platform::wl {

class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // False when the memory or the compositor's pool cannot be had.
    bool create(wl_shm* shm, int width, int height, int stride, std::uint32_t format);

    wl_buffer* buffer() const { return buffer_; }
    const std::uint8_t* row(int y) const { return memory_ + static_cast<std::size_t>(y) * stride_; }

private:
    wl_buffer* buffer_ = nullptr;
    std::uint8_t* memory_ = nullptr;
    std::size_t bytes_ = 0;
    int stride_ = 0;
};

}  // namespace platform::wl

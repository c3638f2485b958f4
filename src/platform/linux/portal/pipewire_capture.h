// A PipeWire stream consumer for one shared monitor: it connects through
// the descriptor the portal opened, takes BGRx/BGRA/RGBx/RGBA/xRGB frames
// in shared memory, copies what the damage metadata names (the whole frame
// where there is none) into a BGRA frame texture of its own, and reads the
// pointer metadata (position, bitmap, hot spot). Its loop runs only inside
// wait(), on the caller's thread: nothing happens between calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dxgi_backend.h"
#include "platform/linux/d3d/texture.h"

struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_buffer;
struct spa_pod;

namespace platform::portal {

// The pointer as the stream's metadata tells it, relative to the monitor.
struct PointerState {
    bool known = false;
    bool visible = false;
    int x = 0;
    int y = 0;
    cursor::Image image;  // serial 0 until a bitmap came
};

// Whether the user's PipeWire daemon answers. Without it the compositor
// cannot start a stream, and the portal would never answer the start.
bool pipeWireReachable();

class PipeWireCapture {
public:
    explicit PipeWireCapture(PointerState& pointer);
    ~PipeWireCapture();
    PipeWireCapture(const PipeWireCapture&) = delete;
    PipeWireCapture& operator=(const PipeWireCapture&) = delete;

    // Connects to `node` over `fd` (taken over, closed on failure too), or
    // to the user's PipeWire daemon itself when `fd` is negative.
    bool open(int fd, std::uint32_t node);
    // Asks for frames of exactly width × height, before open(): a virtual
    // monitor takes the size its consumer asks for.
    void askSize(int width, int height) {
        askedWidth_ = width;
        askedHeight_ = height;
    }
    // Handles the stream's events for at most `ms`, returning early once a
    // frame or a pointer change has come, or the stream broke.
    void wait(int ms);

    // The negotiated size; 0 until the format is known.
    int width() const { return width_; }
    int height() const { return height_; }
    // The stream ended or failed, or its size changed after the first frame.
    bool broken() const { return broken_; }
    d3d::Texture* frame() const { return frame_; }

    // What has come since the last take.
    bool frameArrived = false;
    bool pointerChanged = false;

    // For the stream's callbacks.
    void onFormat(const spa_pod* param);
    void onProcess();
    void onState(int state);

private:
    void take(spa_buffer* buffer);
    void takePointer(spa_buffer* buffer);
    void copyFrame(const std::uint8_t* pixels, int stride, const std::vector<RECT>& parts);

    PointerState& pointer_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    std::uint32_t format_ = 0;
    int width_ = 0;
    int height_ = 0;
    int askedWidth_ = 0;
    int askedHeight_ = 0;
    bool broken_ = false;
    bool wakeUp_ = false;
    std::uint32_t nextSerial_ = 1;
    d3d::Texture* frame_ = nullptr;
};

}  // namespace platform::portal

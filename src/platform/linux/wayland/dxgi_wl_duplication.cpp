#include "platform/linux/wayland/dxgi_wl_duplication.h"

#include "platform/faults.h"
#include "platform/kernel.h"
#include "platform/linux/d3d/capture_clock.h"
#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/d3d/damage_rects.h"
#include "platform/linux/d3d/frame_copy.h"
#include "platform/linux/wayland/wl_transform.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace platform::dxgi {

namespace {

// How long a new duplication waits for the compositor to describe and copy
// its first frame: a software compositor on a loaded machine is slow.
constexpr int kFirstFrameMs = 5000;

// Formats whose bytes lie B, G, R, A in memory copy as they are; those with
// red and blue the other way round are swapped while copying.
bool readableFormat(std::uint32_t format) {
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XBGR8888 ||
           format == WL_SHM_FORMAT_ABGR8888;
}
ChannelOrder channelOrder(std::uint32_t format) {
    bool swapped = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
    return swapped ? ChannelOrder{2, 1, 0, 3} : ChannelOrder{0, 1, 2, 3};
}

// The frame's presentation time in performance-counter ticks (100 ns of
// CLOCK_MONOTONIC), which is what wlroots stamps frames with; a stamp that
// is not a recent past time on that clock is replaced by now.
LONGLONG presentTicks(std::uint64_t presentedNs) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    LONGLONG stamped = static_cast<LONGLONG>(presentedNs / 100);
    LONGLONG age = now.QuadPart - stamped;
    return frameTime(presentedNs != 0 && age >= 0 && age < 10'000'000 ? stamped : now.QuadPart);
}

WlDuplication::Request& requestOf(void* data) { return static_cast<WlDuplication*>(data)->pending(); }

void onBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
              std::uint32_t stride) {
    WlDuplication::Request& r = requestOf(data);
    if (r.offered || !readableFormat(format)) return;
    r.offered = true;
    r.format = format;
    r.width = static_cast<int>(width);
    r.height = static_cast<int>(height);
    r.stride = static_cast<int>(stride);
}
void onFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    requestOf(data).yInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void onReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t secHi, std::uint32_t secLo, std::uint32_t nsec) {
    WlDuplication::Request& r = requestOf(data);
    std::uint64_t seconds = (static_cast<std::uint64_t>(secHi) << 32) | secLo;
    r.presentedNs = seconds * 1'000'000'000ull + nsec;
    r.ready = true;
}
void onFailed(void* data, zwlr_screencopy_frame_v1*) { requestOf(data).failed = true; }
void onDamage(void* data, zwlr_screencopy_frame_v1*, std::uint32_t x, std::uint32_t y, std::uint32_t width,
              std::uint32_t height) {
    WlDuplication::Request& r = requestOf(data);
    r.damage.push_back(
        RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width), static_cast<LONG>(y + height)});
}
void onDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onBufferDone(void* data, zwlr_screencopy_frame_v1*) { static_cast<WlDuplication*>(data)->offersComplete(); }

const zwlr_screencopy_frame_v1_listener kFrameListener = {onBuffer, onFlags,  onReady,     onFailed,
                                                          onDamage, onDmabuf, onBufferDone};
}  // namespace

HRESULT WlDuplication::create(const std::wstring& outputName, IDXGIOutputDuplication** out) {
    auto* made = new WlDuplication();
    return keepIfStarted(made, made->start(outputName), out);
}

HRESULT WlDuplication::start(const std::wstring& outputName) {
    connection_ = wl::Connection::open();
    if (connection_ == nullptr || connection_->screencopy() == nullptr || connection_->shm() == nullptr)
        return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    output_ = connection_->find(outputName);
    if (output_ == nullptr) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;

    // The first frame tells the buffer's size and format; the buffer made
    // for it serves every later frame of the same size.
    request();
    if (!awaitFirstFrame(
            kFirstFrameMs, [this] { return request_.offersDone || request_.failed || output_->gone; },
            [this](int ms) { return connection_->dispatchFor(ms); }))
        return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    if (request_.failed || output_->gone) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    if (!request_.offered) return DXGI_ERROR_UNSUPPORTED;
    width_ = request_.width;
    height_ = request_.height;
    stride_ = request_.stride;
    format_ = request_.format;
    transform_ = output_->transform;
    wl::uprightSize(transform_, width_, height_, uprightWidth_, uprightHeight_);
    if (!shm_.create(connection_->shm(), width_, height_, stride_, format_)) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;

    D3D11_TEXTURE2D_DESC desc = frameTextureDesc(uprightWidth_, uprightHeight_);
    // Made here rather than through the caller's device, so that the
    // device's own texture calls (and faults armed on them) stay the caller's.
    frame_ = d3d::Texture::create(desc, nullptr);
    if (frame_ == nullptr) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    offersComplete();
    return connection_->roundtrip() ? S_OK : DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
}

WlDuplication::~WlDuplication() {
    endRequest();
    if (frame_ != nullptr) frame_->Release();
    if (connection_ != nullptr && !connection_->broken()) wl_display_flush(connection_->display());
}

void WlDuplication::request() {
    endRequest();
    request_ = Request{};
    request_.frame = zwlr_screencopy_manager_v1_capture_output(connection_->screencopy(), 1, output_->proxy);
    zwlr_screencopy_frame_v1_add_listener(request_.frame, &kFrameListener, this);
}

void WlDuplication::endRequest() {
    if (request_.frame != nullptr) zwlr_screencopy_frame_v1_destroy(request_.frame);
    request_.frame = nullptr;
}

void WlDuplication::offersComplete() {
    request_.offersDone = true;
    if (frame_ == nullptr) return;  // the first frame, still being set up
    if (!request_.offered || request_.width != width_ || request_.height != height_ || request_.stride != stride_ ||
        request_.format != format_) {
        // A new mode: this duplication's buffer and description no longer fit.
        lost_ = true;
        endRequest();
        return;
    }
    if (first_)
        zwlr_screencopy_frame_v1_copy(request_.frame, shm_.buffer());
    else
        zwlr_screencopy_frame_v1_copy_with_damage(request_.frame, shm_.buffer());
}

void WlDuplication::GetDesc(DXGI_OUTDUPL_DESC* desc) { describeDuplication(desc, uprightWidth_, uprightHeight_); }

HRESULT WlDuplication::AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                                        IDXGIResource** desktopResource) {
    if (HRESULT hr = beginAcquire(frameInfo, desktopResource)) return hr;

    std::int64_t deadline = monotonicMs() + static_cast<std::int64_t>(timeoutMs);
    for (;;) {
        if (connection_->broken() || output_->gone || request_.failed || output_->transform != transform_) lost_ = true;
        if (lost_) return DXGI_ERROR_ACCESS_LOST;
        if (request_.ready) break;
        std::int64_t left = deadline - monotonicMs();
        if (left <= 0) return DXGI_ERROR_WAIT_TIMEOUT;
        connection_->dispatchFor(static_cast<int>(left));
    }

    LONGLONG presented = presentTicks(request_.presentedNs);
    takeDamage();
    first_ = false;
    // The next copy goes out before this frame is encoded, so that the
    // compositor's work overlaps ours.
    request();
    wl_display_flush(connection_->display());

    frameInfo->LastPresentTime.QuadPart = presented;
    frameInfo->AccumulatedFrames = 1;
    return handOut(frame_, desktopResource);
}

void WlDuplication::takeDamage() {
    std::vector<RECT> parts;
    // The first copy, and a compositor that names no rectangle, give the
    // whole image.
    if (first_ || request_.damage.empty()) parts.push_back(RECT{0, 0, width_, height_});
    for (RECT r : request_.damage)
        if (clipToFrame(r, width_, height_)) parts.push_back(r);
    limitDamage(parts);
    // Rectangles are in the buffer's rows; a y-inverted buffer holds the
    // image's rows bottom first.
    for (const RECT& r : parts)
        wl::copyUpright(*frame_, shm_.row(0), stride_, width_, height_, r, channelOrder(format_), request_.yInvert,
                        transform_);
}

}  // namespace platform::dxgi

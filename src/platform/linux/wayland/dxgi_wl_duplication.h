// Desktop duplication of one output of a wlroots compositor through the
// screen-copy protocol. One frame request is out at a time: the first
// copies the whole output, each later one asks for a copy with damage, which
// the compositor answers only once something on the output has changed, with
// the changed rectangles. Those rectangles are moved from the shared buffer
// into the duplication's own frame texture, which thus always holds the
// whole current image, and the next request goes out at once. The
// compositor draws the pointer into the frame itself, so pointer moves show
// as damage and the duplication reports no pointer updates of its own. A
// turned or mirrored output's buffer is copied upright (wl_transform.h); a
// new transform, like a new mode, is a lost duplication.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/d3d/duplication_base.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/wayland/wl_connection.h"
#include "platform/linux/wayland/wl_shm_buffer.h"

struct zwlr_screencopy_frame_v1;

namespace platform::dxgi {

class WlDuplication final : public DuplicationBase {
public:
    // Fails with DXGI_ERROR_NOT_CURRENTLY_AVAILABLE while the compositor or
    // the output cannot be reached, DXGI_ERROR_UNSUPPORTED when the
    // compositor offers no shared-memory frame in a format we read.
    static HRESULT create(const std::wstring& outputName, IDXGIOutputDuplication** out);

    void GetDesc(DXGI_OUTDUPL_DESC* desc) override;
    HRESULT AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                             IDXGIResource** desktopResource) override;

    // What a frame offers and how it ends.
    struct Request {
        zwlr_screencopy_frame_v1* frame = nullptr;
        bool offered = false;  // a shared-memory buffer of a format we read
        std::uint32_t format = 0;
        int width = 0;
        int height = 0;
        int stride = 0;
        bool offersDone = false;
        bool yInvert = false;
        std::vector<RECT> damage;
        bool ready = false;
        bool failed = false;
        std::uint64_t presentedNs = 0;
    };
    // The frame request out now, which the compositor's events fill.
    Request& pending() { return request_; }
    // Sends the copy once the frame has said what it offers.
    void offersComplete();

protected:
    ~WlDuplication() override;

private:
    WlDuplication() = default;
    HRESULT start(const std::wstring& outputName);
    void request();
    void endRequest();
    // Moves the ready frame's damage (the whole image for the first frame,
    // or when the compositor names no rectangle) into the frame texture.
    void takeDamage();

    std::shared_ptr<wl::Connection> connection_;
    const wl::Output* output_ = nullptr;  // the connection's
    Request request_;
    bool first_ = true;
    int width_ = 0;  // the buffer's, in the monitor's own orientation
    int height_ = 0;
    std::int32_t transform_ = 0;  // the output's when the duplication began
    int uprightWidth_ = 0;        // the frame's, as the person sees the output
    int uprightHeight_ = 0;
    int stride_ = 0;
    std::uint32_t format_ = 0;
    wl::ShmBuffer shm_;
    d3d::Texture* frame_ = nullptr;
};

}  // namespace platform::dxgi

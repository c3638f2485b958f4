#include "platform/linux/portal/dxgi_portal_duplication.h"

#include "platform/faults.h"
#include "platform/linux/d3d/capture_clock.h"
#include "platform/linux/d3d/capture_descriptions.h"

namespace platform::dxgi {

namespace {

// A new stream's first frame: the compositor and PipeWire settle the format
// first, which a loaded machine makes slow.
constexpr int kFirstFrameMs = 10000;

}  // namespace

PortalDuplication::PortalDuplication(std::shared_ptr<portal::StreamSession> session, portal::PointerState& pointer,
                                     bool pointerAsMetadata)
    : session_(std::move(session)),
      compositor_(wl::Connection::open()),
      capture_(pointer),
      pointerAsMetadata_(pointerAsMetadata) {}

PortalDuplication::~PortalDuplication() = default;

HRESULT PortalDuplication::create(std::shared_ptr<portal::StreamSession> session, int fd, std::uint32_t node,
                                  portal::PointerState& pointer, bool pointerAsMetadata, IDXGIOutputDuplication** out,
                                  int askedWidth, int askedHeight) {
    auto* made = new PortalDuplication(std::move(session), pointer, pointerAsMetadata);
    made->capture_.askSize(askedWidth, askedHeight);
    bool ok = made->capture_.open(fd, node);
    ok = ok && awaitFirstFrame(
                   kFirstFrameMs, [made] { return made->capture_.frameArrived; },
                   [made](int ms) {
                       if (made->lost()) return false;
                       made->capture_.wait(ms);
                       return true;
                   });
    return keepIfStarted(made, ok ? S_OK : DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, out);
}

bool PortalDuplication::lost() {
    if (capture_.broken() || session_->readBusAndSeeClosed()) lost_ = true;
    // Without waiting: the events it sends meanwhile are read and dropped.
    if (compositor_ != nullptr && !compositor_->dispatchFor(0)) lost_ = true;
    return lost_;
}

void PortalDuplication::GetDesc(DXGI_OUTDUPL_DESC* desc) {
    describeDuplication(desc, capture_.width(), capture_.height());
}

HRESULT PortalDuplication::AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                                            IDXGIResource** desktopResource) {
    if (HRESULT hr = beginAcquire(frameInfo, desktopResource)) return hr;

    std::int64_t deadline = monotonicMs() + static_cast<std::int64_t>(timeoutMs);
    for (;;) {
        if (lost()) return DXGI_ERROR_ACCESS_LOST;
        bool pointerNews = pointerAsMetadata_ && capture_.pointerChanged;
        if (capture_.frameArrived || pointerNews) break;
        capture_.pointerChanged = false;
        std::int64_t left = deadline - monotonicMs();
        if (left <= 0) return DXGI_ERROR_WAIT_TIMEOUT;
        capture_.wait(static_cast<int>(left));
    }
    LONGLONG now = frameTimeNow();
    bool presented = capture_.frameArrived;
    bool pointerNews = pointerAsMetadata_ && capture_.pointerChanged;
    capture_.frameArrived = false;
    capture_.pointerChanged = false;
    frameInfo->LastPresentTime.QuadPart = presented ? now : 0;
    frameInfo->LastMouseUpdateTime.QuadPart = pointerNews ? now : 0;
    frameInfo->AccumulatedFrames = presented ? 1 : 0;
    return handOut(capture_.frame(), desktopResource);
}

}  // namespace platform::dxgi

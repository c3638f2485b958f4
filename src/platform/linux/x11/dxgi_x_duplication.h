// Desktop duplication of one X monitor. XDamage says which parts of the
// root window changed (one event per new rectangle); only those parts
// inside the monitor are copied (x_image_grabber) into the duplication's
// own frame texture, which thus always holds the whole current image. The
// copy waits for the burst of damage a painted frame makes to end, so that
// a frame is taken whole. The pointer is watched for shape changes (XFixes
// cursor notifications) and for moves (its position is asked for while
// waiting, since X sends no motion events to a client that owns no window
// under the pointer); moves are reported at most at the display rate. The
// monitor list is looked at now and then, since some of its changes come
// without an event.
#pragma once

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/d3d/duplication_base.h"
#include "platform/linux/d3d/texture.h"
#include "platform/linux/x11/settle_rule.h"
#include "platform/linux/x11/x_image_grabber.h"
#include "platform/linux/x11/x_monitors.h"

namespace platform::dxgi {

class XDuplication final : public DuplicationBase {
public:
    // Fails with DXGI_ERROR_NOT_CURRENTLY_AVAILABLE while the display cannot
    // be reached or has no monitor by that name, DXGI_ERROR_UNSUPPORTED when
    // the server lacks what the copy needs.
    static HRESULT create(const std::wstring& monitorName, IDXGIOutputDuplication** out);

    void GetDesc(DXGI_OUTDUPL_DESC* desc) override;
    HRESULT AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                             IDXGIResource** desktopResource) override;

protected:
    ~XDuplication() override;

private:
    XDuplication() = default;
    HRESULT start(const std::wstring& monitorName);
    // Reads every queued event; records damage, shape changes and whether
    // the monitor kept its size.
    void readEvents();
    // readEvents, then whether the capture is lost (the connection broke,
    // or the events showed the monitor changed).
    bool readEventsAndSeeLoss();
    void addDamage(const xcb_rectangle_t& area);
    // Waits, briefly, until the burst of damage that has begun is over
    // (settle_rule.h); says how the wait went.
    SettleRule::Burst settle();
    void checkMonitor();
    // True when the pointer moved since the last look, on this monitor or
    // onto or off it.
    bool pointerMoved();
    bool copyDamage();
    bool pointerOnMonitor() const;

    std::shared_ptr<x::Connection> connection_;
    // As listed, so clipped to the root window: checkMonitor loses the
    // capture once the screen no longer holds all of it.
    x::Monitor monitor_;
    int width_ = 0;
    int height_ = 0;
    xcb_damage_damage_t damage_ = 0;
    x::ImageGrabber grabber_;
    d3d::Texture* frame_ = nullptr;  // the grabber's; it holds the reference

    std::vector<RECT> damaged_;       // in monitor coordinates, clipped to it
    bool damageSeen_ = false;         // damage events read since the last frame
    std::uint64_t damageEvents_ = 0;  // events that touched the monitor, ever
    bool subtractPending_ = false;    // the server holds damage not yet subtracted
    bool shapeChanged_ = false;
    POINT pointer_{0, 0};
    // With raw motion events the position is asked for only after the
    // pointer has moved, and now and then for moves no device made (a warp).
    bool rawMotion_ = false;
    bool motionSeen_ = false;
    std::int64_t lastPointerQueryMs_ = 0;
    bool pointerPending_ = false;   // a move not reported yet
    std::int64_t lastFrameUs_ = 0;  // when the last frame was handed out
    std::int64_t lastMonitorLookMs_ = 0;
    bool pointerKnown_ = false;
    // Learned from this monitor's bursts, at the display rate the
    // duplication reports.
    SettleRule settleRule_{1'000'000 / kRefreshHz};
};

}  // namespace platform::dxgi

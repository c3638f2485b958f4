#include "platform/linux/x11/dxgi_x_duplication.h"

#include <poll.h>
#include <time.h>
#include <xcb/randr.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>

#include "platform/faults.h"
#include "platform/linux/d3d/capture_clock.h"
#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/d3d/damage_rects.h"
#include "platform/linux/d3d/written_areas.h"
#include "platform/linux/x11/x_cursor_source.h"

namespace platform::dxgi {

namespace {

// How often the pointer position is asked for while waiting when the
// server cannot tell of moves: about the refresh rate of a display, so
// moves are seen as promptly as a real duplication reports them.
constexpr int kPointerPollMs = 8;
// With raw motion events a device's move wakes the wait at once; the
// position is still asked for this often, for warps, which no device makes.
// A still screen then costs a few round trips a second instead of a hundred.
constexpr int kWarpPollMs = 100;
// How often the monitor list is looked at while frames are taken: a
// monitor redefined or removed by a client (RandR's SetMonitor and
// DeleteMonitor) comes with no event, so only a look finds it out.
constexpr int kMonitorLookMs = 500;
// A pointer that moves more often than the refresh rate the duplication
// reports (a mouse reports up to a thousand times a second) is reported no
// more often than a display of that rate would show it, its moves merged,
// so that it makes no more pictures than the screen has.
constexpr std::int64_t kRefreshUs = 1'000'000 / kRefreshHz;

// Waits up to `us` microseconds for `fd` to become readable.
void waitReadable(int fd, std::int64_t us) {
    pollfd wait{fd, POLLIN, 0};
    timespec span{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
    ppoll(&wait, 1, &span, nullptr);
}

}  // namespace

HRESULT XDuplication::create(const std::wstring& monitorName, IDXGIOutputDuplication** out) {
    auto* made = new XDuplication();
    return keepIfStarted(made, made->start(monitorName), out);
}

HRESULT XDuplication::start(const std::wstring& monitorName) {
    connection_ = x::Connection::open();
    if (connection_ == nullptr) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    x::Connection& x = *connection_;
    if (!x.hasDamage || !x.hasXfixes || x.rootBitsPerPixel() != 32 || (x.rootDepth() != 24 && x.rootDepth() != 32))
        return DXGI_ERROR_UNSUPPORTED;
    if (!x::findMonitor(x, monitorName, monitor_)) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    width_ = monitor_.rect.right - monitor_.rect.left;
    height_ = monitor_.rect.bottom - monitor_.rect.top;

    xcb_connection_t* c = x.get();
    damage_ = xcb_generate_id(c);
    // Each event carries a newly damaged rectangle, so no round trip is
    // needed to learn what changed.
    xcb_damage_create(c, damage_, x.root(), XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
    xcb_xfixes_select_cursor_input(c, x.root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    if (x.hasRandrMonitors)
        xcb_randr_select_input(c, x.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    if (x.hasXi2) {
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } motion{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
        xcb_void_cookie_t selected = xcb_input_xi_select_events_checked(c, x.root(), 1, &motion.head);
        rawMotion_ = x.accepted(selected);
    }
    // The frame is made here rather than through the caller's device, so
    // that the device's own texture calls (and faults armed on them) stay
    // the caller's.
    if (!grabber_.open(x, width_, height_)) return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    frame_ = grabber_.frame();
    // The first frame is the whole desktop, as a new duplication delivers it.
    damaged_.push_back(RECT{0, 0, width_, height_});
    damageSeen_ = true;
    pointerMoved();
    lastMonitorLookMs_ = monotonicMs();
    xcb_flush(c);
    return x.broken() ? DXGI_ERROR_NOT_CURRENTLY_AVAILABLE : S_OK;
}

XDuplication::~XDuplication() {
    if (connection_ != nullptr && !connection_->broken()) {
        if (damage_ != 0) xcb_damage_destroy(connection_->get(), damage_);
        xcb_flush(connection_->get());
    }
}

void XDuplication::GetDesc(DXGI_OUTDUPL_DESC* desc) { describeDuplication(desc, width_, height_); }

HRESULT XDuplication::AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                                       IDXGIResource** desktopResource) {
    if (HRESULT hr = beginAcquire(frameInfo, desktopResource)) return hr;
    if (lost_) return DXGI_ERROR_ACCESS_LOST;

    std::int64_t deadline = monotonicMs() + static_cast<std::int64_t>(timeoutMs);
    for (;;) {
        if (readEventsAndSeeLoss()) return DXGI_ERROR_ACCESS_LOST;
        std::int64_t now = monotonicMs();
        // Also while the screen keeps changing, when the wait below is never
        // reached.
        if (now - lastMonitorLookMs_ >= kMonitorLookMs) {
            lastMonitorLookMs_ = now;
            checkMonitor();
            if (readEventsAndSeeLoss()) return DXGI_ERROR_ACCESS_LOST;
        }
        // With a change at hand the pointer is not asked for: that would cost
        // a round trip on every frame, and a move is still reported by the
        // next call.
        if (damageSeen_ || shapeChanged_) break;
        // A move already seen waits for its turn; the position is asked for
        // again then, so that the latest one is reported.
        std::int64_t pointerWaitMs = pointerPending_ ? (lastFrameUs_ + kRefreshUs - monotonicUs() + 999) / 1000 : 0;
        bool ask = pointerWaitMs <= 0 &&
                   (pointerPending_ || !rawMotion_ || motionSeen_ || now - lastPointerQueryMs_ >= kWarpPollMs);
        if (ask) {
            motionSeen_ = false;
            lastPointerQueryMs_ = now;
            if (pointerMoved()) pointerPending_ = true;
            if (readEventsAndSeeLoss()) return DXGI_ERROR_ACCESS_LOST;
            if (damageSeen_ || shapeChanged_) break;
            if (pointerPending_ && monotonicUs() - lastFrameUs_ >= kRefreshUs) break;
            if (motionSeen_) continue;
        }
        now = monotonicMs();
        std::int64_t left = deadline - now;
        if (left <= 0) return DXGI_ERROR_WAIT_TIMEOUT;
        std::int64_t nextAsk = rawMotion_ ? lastPointerQueryMs_ + kWarpPollMs - now : kPointerPollMs;
        if (pointerPending_) nextAsk = std::min(nextAsk, pointerWaitMs);
        nextAsk = std::min(nextAsk, lastMonitorLookMs_ + kMonitorLookMs - now);
        pollfd wait{connection_->fd(), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(1, std::min(left, nextAsk))));
    }
    SettleRule::Burst burst;
    const bool settled = damageSeen_ && !damaged_.empty();
    if (settled) {
        burst = settle();
        if (lost_) return DXGI_ERROR_ACCESS_LOST;
    }

    bool presented = !damaged_.empty();
    if (presented && !copyDamage()) {
        lost_ = true;
        return DXGI_ERROR_ACCESS_LOST;
    }
    bool damageAfterCopy = false;
    if (settled) {
        // Damage read right after the copy means the paint went on: the
        // wait was too short. A broken connection shows on the next call.
        const std::uint64_t before = damageEvents_;
        readEvents();
        damageAfterCopy = damageEvents_ != before;
        burst.cut = burst.endedAtBound || damageAfterCopy;
        settleRule_.record(monotonicUs(), burst);
    }
    bool pointerChanged = pointerPending_ || shapeChanged_;
    if (!presented && !pointerChanged) {
        // Nothing for this monitor after all (it moved without changing).
        damageSeen_ = damageAfterCopy;
        return DXGI_ERROR_WAIT_TIMEOUT;
    }
    LONGLONG now = frameTimeNow();
    frameInfo->LastPresentTime.QuadPart = presented ? now : 0;
    frameInfo->LastMouseUpdateTime.QuadPart = pointerChanged ? now : 0;
    frameInfo->AccumulatedFrames = presented ? 1 : 0;
    frameInfo->PointerPosition.Position = POINT{pointer_.x - monitor_.rect.left, pointer_.y - monitor_.rect.top};
    frameInfo->PointerPosition.Visible = pointerOnMonitor() ? TRUE : FALSE;
    // Damage read after the copy is the next frame's: the server reports
    // no more of it until it is copied (and subtracted), so it must not be
    // forgotten here.
    damageSeen_ = damageAfterCopy;
    shapeChanged_ = false;
    pointerPending_ = false;
    lastFrameUs_ = monotonicUs();
    // The pointer drawn into this image is asked for along with it.
    x::serverCursor().askAhead();

    return handOut(frame_, desktopResource);
}

void XDuplication::readEvents() {
    x::Connection& x = *connection_;
    bool again = true;
    while (again) {
        again = false;
        bool randr = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            std::uint8_t type = event->response_type & 0x7F;
            if (type == x.damageEventBase + XCB_DAMAGE_NOTIFY) {
                const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                addDamage(damage->area);
            } else if (type == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                if (generic->extension == x.xinputOpcode && generic->event_type == XCB_INPUT_RAW_MOTION)
                    motionSeen_ = true;
            } else if (type == x.xfixesEventBase + XCB_XFIXES_CURSOR_NOTIFY) {
                if (pointerOnMonitor()) shapeChanged_ = true;
            } else if (x.hasRandrMonitors && type >= x.randrEventBase && type <= x.randrEventBase + 1) {
                randr = true;
            }
            std::free(event);
        }
        // Asking for the monitors is a round trip that may bring in further
        // events; read those too before anyone waits on the socket again.
        if (randr) {
            checkMonitor();
            again = true;
        }
    }
    if (subtractPending_ && damaged_.empty()) {
        // Only other monitors changed: let the server forget it, so its
        // record of damage does not grow without end.
        xcb_damage_subtract(x.get(), damage_, XCB_NONE, XCB_NONE);
        xcb_flush(x.get());
        subtractPending_ = false;
    }
}

bool XDuplication::readEventsAndSeeLoss() {
    readEvents();
    if (connection_->broken()) lost_ = true;
    return lost_;
}

SettleRule::Burst XDuplication::settle() {
    const std::int64_t first = monotonicUs();
    SettleRule::Burst burst;
    burst.quietUsedUs = settleRule_.quietUs(first);
    burst.mostUsedUs = settleRule_.mostUs(first);
    std::int64_t last = first;
    for (;;) {
        const std::int64_t now = monotonicUs();
        if (now >= last + burst.quietUsedUs) break;
        if (now >= first + burst.mostUsedUs) {
            burst.endedAtBound = true;
            break;
        }
        waitReadable(connection_->fd(), std::min(last + burst.quietUsedUs, first + burst.mostUsedUs) - now);
        std::uint64_t before = damageEvents_;
        if (readEventsAndSeeLoss()) break;
        if (damageEvents_ != before) {
            const std::int64_t at = monotonicUs();
            burst.largestGapUs = std::max(burst.largestGapUs, at - last);
            last = at;
        }
    }
    burst.spanUs = last - first;
    return burst;
}

void XDuplication::addDamage(const xcb_rectangle_t& area) {
    // The server reports each rectangle once until the damage is
    // subtracted; the subtraction goes out before the copy, so whatever is
    // drawn after it is reported again, and whatever was drawn before it
    // lies inside rectangles the copy reads afterwards.
    subtractPending_ = true;
    RECT part = d3d::intersection(RECT{area.x, area.y, area.x + area.width, area.y + area.height}, monitor_.rect);
    if (d3d::isEmpty(part)) return;
    ++damageEvents_;
    damaged_.push_back(RECT{part.left - monitor_.rect.left, part.top - monitor_.rect.top,
                            part.right - monitor_.rect.left, part.bottom - monitor_.rect.top});
    limitDamage(damaged_);
    damageSeen_ = true;
}

void XDuplication::checkMonitor() {
    x::Monitor now;
    // A monitor that went away or took another size cannot be followed by
    // this duplication: its image and its description would be wrong. One
    // that moved keeps its size but not its place on the desktop, which the
    // caller reads again (to draw the pointer there) only after a lost
    // capture. A screen that grew over a part of it, or shrank off one,
    // changes the listed (clipped) rectangle likewise.
    const RECT& was = monitor_.rect;
    if (!x::findMonitor(*connection_, monitor_.name, now) || now.rect.left != was.left || now.rect.top != was.top ||
        now.rect.right != was.right || now.rect.bottom != was.bottom)
        lost_ = true;
}

bool XDuplication::pointerMoved() {
    xcb_connection_t* c = connection_->get();
    auto* reply = connection_->await<xcb_query_pointer_reply_t>(xcb_query_pointer(c, connection_->root()));
    if (reply == nullptr) return false;
    POINT now{reply->root_x, reply->root_y};
    std::free(reply);
    bool wasOn = pointerOnMonitor();
    bool moved = pointerKnown_ && (now.x != pointer_.x || now.y != pointer_.y);
    pointer_ = now;
    pointerKnown_ = true;
    // Moves on other monitors are theirs; leaving or entering this one counts.
    return moved && (wasOn || pointerOnMonitor());
}

bool XDuplication::pointerOnMonitor() const {
    return pointer_.x >= monitor_.rect.left && pointer_.x < monitor_.rect.right && pointer_.y >= monitor_.rect.top &&
           pointer_.y < monitor_.rect.bottom;
}

bool XDuplication::copyDamage() {
    if (subtractPending_) {
        xcb_damage_subtract(connection_->get(), damage_, XCB_NONE, XCB_NONE);
        subtractPending_ = false;
    }
    std::vector<x::ImageGrabber::Part> grabs;
    // Rectangles in the monitor's coordinates; the monitor lies wholly on
    // the root window.
    for (const RECT& r : damaged_)
        grabs.push_back(x::ImageGrabber::Part{r.left + monitor_.rect.left, r.top + monitor_.rect.top, r.right - r.left,
                                              r.bottom - r.top, r.left, r.top});
    damaged_.clear();
    return grabber_.grabAll(grabs, monitor_.rect.left, monitor_.rect.top);
}

}  // namespace platform::dxgi

/*
 * Turns pointer moves, button changes and scrolling into requests on a virtual pointer, over a
 * Wayland connection of its own. openWlPointerInjector() connects, creates the pointer and
 * confirms it with a round trip before handing it to the injector, which keeps the connection
 * alive. Each action ends with a frame request, which tells the compositor that the events before
 * it belong together. Requests are queued by libwayland, and flush() pushes them out and reports
 * whether the connection still holds.
 */
#include "platform/linux/wayland/wl_pointer_injector.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/linux/wayland/wl_connection.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace platform::wl {

namespace {

// The kernel's codes for the buttons (linux/input-event-codes.h), which is
// what Wayland's button events carry.
constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kBtnRight = 0x111;
constexpr std::uint32_t kBtnMiddle = 0x112;
// wl_pointer's values: a pressed button; the vertical and horizontal axes;
// scrolling that is continuous motion rather than wheel notches.
constexpr std::uint32_t kPressed = 1;
constexpr std::uint32_t kVertical = 0;
constexpr std::uint32_t kHorizontal = 1;
constexpr std::uint32_t kContinuous = 2;

class WlPointerInjector final : public PointerInjector {
public:
    WlPointerInjector(std::shared_ptr<Connection> connection, zwlr_virtual_pointer_v1* pointer)
        : wl_(std::move(connection)), pointer_(pointer) {}
    // The flush sends the destroy request while the connection still exists; wl_ is released only
    // after this body.
    ~WlPointerInjector() override {
        zwlr_virtual_pointer_v1_destroy(pointer_);
        wl_display_flush(wl_->display());
    }

    // Converts a layout place into an offset within the bounding box of the live outputs. With
    // 1920×1080 at (-1920, 0) and 1280×800 at (0, 0) the box is 3200×1080, so x = -1920 becomes 0
    // and x = 5000 is held at 3199.
    void moveTo(LONG x, LONG y) override {
        // The places are the layout's; absolute motion without an output
        // spans the layout's bounding box.
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (const auto& o : wl_->outputs()) {
            if (o->gone || !o->described) continue;
            // Odd transform values are the quarter turns, mirrored or not; they swap the sides, so
            // a 1920×1080 mode covers 1080×1920 of the layout.
            const bool sideways = (o->transform & 1) != 0;
            left = std::min(left, o->x);
            top = std::min(top, o->y);
            right = std::max(right, o->x + (sideways ? o->height : o->width));
            bottom = std::max(bottom, o->y + (sideways ? o->width : o->height));
        }
        // With no described output the limits keep their starting values and left exceeds right.
        // Returning here also keeps the clamps below from getting an upper bound under their lower
        // one.
        if (left >= right || top >= bottom) return;
        const LONG px = std::clamp<LONG>(x - left, 0, right - left - 1);
        const LONG py = std::clamp<LONG>(y - top, 0, bottom - top - 1);
        zwlr_virtual_pointer_v1_motion_absolute(
            pointer_, now(), static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py),
            static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top));
        zwlr_virtual_pointer_v1_frame(pointer_);
    }

    // Whatever is neither Left nor Right is sent as the middle button.
    void button(InjectedButton which, bool down) override {
        const std::uint32_t code = which == InjectedButton::Left    ? kBtnLeft
                                   : which == InjectedButton::Right ? kBtnRight
                                                                    : kBtnMiddle;
        zwlr_virtual_pointer_v1_button(pointer_, now(), code, down ? kPressed : 0);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }

    // An axis with no movement is left out. Distances go out as 24.8 fixed point, so 10.5 is sent
    // as 2688.
    void wheel(double right, double down) override {
        zwlr_virtual_pointer_v1_axis_source(pointer_, kContinuous);
        if (down != 0) zwlr_virtual_pointer_v1_axis(pointer_, now(), kVertical, wl_fixed_from_double(down));
        if (right != 0) zwlr_virtual_pointer_v1_axis(pointer_, now(), kHorizontal, wl_fixed_from_double(right));
        zwlr_virtual_pointer_v1_frame(pointer_);
    }

    bool flush() override { return wl_display_flush(wl_->display()) >= 0 && !wl_->broken(); }

private:
    // Event times are milliseconds on a clock of the client's choice.
    static std::uint32_t now() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        // The cast keeps the low 32 bits, so the time wraps after about 49.7 days; 5 s and
        // 250000000 ns give 5250.
        return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
    }

    std::shared_ptr<Connection> wl_;
    zwlr_virtual_pointer_v1* pointer_;
};

}  // namespace

std::unique_ptr<PointerInjector> openWlPointerInjector(std::string& reason) {
    std::shared_ptr<Connection> connection = Connection::open();
    if (!connection) {
        reason = "the Wayland compositor cannot be reached";
        return nullptr;
    }
    if (connection->virtualPointers() == nullptr) {
        reason = "this compositor offers no virtual pointer (zwlr_virtual_pointer_manager_v1)";
        return nullptr;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(connection->virtualPointers(), connection->seat());
    // Creating the proxy succeeds locally whatever the compositor thinks of it; a refusal shows
    // only as a connection error, which the round trip brings in.
    if (pointer == nullptr || !connection->roundtrip()) {
        reason = "the compositor did not make a virtual pointer";
        return nullptr;
    }
    return std::make_unique<WlPointerInjector>(std::move(connection), pointer);
}

}  // namespace platform::wl

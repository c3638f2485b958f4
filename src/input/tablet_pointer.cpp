#include "input/tablet_pointer.h"

#include "app/log.h"
#include "convert/letterbox.h"
#include "capture/rotation.h"

namespace input {

namespace {

InjectedButton injected(Button b) {
    switch (b) {
        case Button::Right: return InjectedButton::Right;
        case Button::Middle: return InjectedButton::Middle;
        default: return InjectedButton::Left;
    }
}

}  // namespace

void TabletPointer::take(const unsigned char* data, std::size_t size, std::int64_t nowMs) {
    PointerMessage message;
    Rejection why = Rejection::None;
    bool first = false;
    if (!gate_.take(data, size, geometry_.pictureWidth, geometry_.pictureHeight, nowMs, message, why, first)) {
        if (first) logf("dropped from the tablet: %s (said once for this connection)", rejectionText(why));
        return;
    }
    gestures_.take(message, nowMs, out_);
    send();
}

void TabletPointer::tick(std::int64_t nowMs) {
    gestures_.tick(nowMs, out_);
    send();
}

void TabletPointer::end() {
    gestures_.end(out_);
    send();
}

void TabletPointer::send() {
    if (out_.empty()) return;
    for (const PointerOutput& o : out_) {
        switch (o.kind) {
            case PointerOutput::Move: {
                if (o.pen && !penSaid_) {
                    penSaid_ = true;
                    logf("the tablet's pen moves the pointer as a mouse does, without its pressure");
                }
                const POINT p = desktopPoint(geometry_, o.x, o.y);
                injector_.moveTo(p.x, p.y);
                break;
            }
            case PointerOutput::Press: injector_.button(injected(o.button), true); break;
            case PointerOutput::Release: injector_.button(injected(o.button), false); break;
            case PointerOutput::Wheel: {
                // Picture pixels to the monitor's: the fingers scroll the
                // distance they moved over the monitor's image.
                int width = 0, height = 0;
                uprightSize(geometry_.rotation, geometry_.frameWidth, geometry_.frameHeight, width, height);
                if (width <= 0 || height <= 0) break;
                const RECT image = letterbox(geometry_.pictureWidth, geometry_.pictureHeight, width, height);
                const double scaleX =
                    double(geometry_.monitor.right - geometry_.monitor.left) / (image.right - image.left);
                const double scaleY =
                    double(geometry_.monitor.bottom - geometry_.monitor.top) / (image.bottom - image.top);
                injector_.wheel(o.wheelX * scaleX, o.wheelY * scaleY);
                break;
            }
        }
    }
    out_.clear();
    injector_.flush();
}

}  // namespace input

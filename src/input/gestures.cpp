/*
 * Turns pointer messages into moves, button changes and wheel steps, appended to the caller's
 * list. Each message first lets an overdue long press settle, then goes down the touch, mouse or
 * pen path. Touch is a state machine: a first finger makes it Pending, which leads to Dragging,
 * Scrolling or Finished, and it is Idle again only once no finger is down. Mouse and pen keep
 * their held buttons apart from touch, so that end can let go of each.
 */
#include "input/gestures.h"

namespace input {

namespace {

PointerOutput moveTo(double x, double y) {
    PointerOutput o;
    o.kind = PointerOutput::Move;
    o.x = x;
    o.y = y;
    return o;
}

PointerOutput button(PointerOutput::Kind kind, Button which) {
    PointerOutput o;
    o.kind = kind;
    o.button = which;
    return o;
}

void click(Button which, std::vector<PointerOutput>& out) {
    out.push_back(button(PointerOutput::Press, which));
    out.push_back(button(PointerOutput::Release, which));
}

// Compares squares, which saves a root. The limit itself still counts as still: 12 pixels straight
// across gives 144 > 144, which is false.
bool wandered(double x0, double y0, double x, double y) {
    const double dx = x - x0, dy = y - y0;
    return dx * dx + dy * dy > kTouchSlop * kTouchSlop;
}

struct MouseButton {
    std::uint16_t bit;
    Button button;
};
constexpr MouseButton kMouseButtons[] = {
    {kButtonLeft, Button::Left}, {kButtonRight, Button::Right}, {kButtonMiddle, Button::Middle}};

}  // namespace

void GestureRecogniser::take(const PointerMessage& m, std::int64_t nowMs, std::vector<PointerOutput>& out) {
    // Sixteenths become picture pixels with their fraction kept: 200 is 12.5.
    const double x = static_cast<double>(m.x) / kPositionUnits;
    const double y = static_cast<double>(m.y) / kPositionUnits;
    // A long press whose time passed before a tick came is still one: the
    // finger's next message must not make it a tap or a drag.
    tick(nowMs, out);
    switch (m.kind) {
        case PointerKind::Touch: takeTouch(m, x, y, nowMs, out); break;
        case PointerKind::Mouse: takeMouse(m, x, y, out); break;
        case PointerKind::Pen: takePen(m, x, y, out); break;
    }
}

bool GestureRecogniser::fingerDown(std::uint32_t id) const {
    for (int i = 0; i < downCount_; ++i)
        if (down_[i] == id) return true;
    return false;
}

void GestureRecogniser::liftFinger(std::uint32_t id) {
    for (int i = 0; i < downCount_; ++i)
        if (down_[i] == id) {
            // The last entry fills the gap, since the order of the fingers carries no meaning
            // here.
            down_[i] = down_[--downCount_];
            return;
        }
}

// second_ counts only while scrolling, as it may otherwise still hold a finger of an earlier
// gesture. A third finger gets null, so its moves change nothing.
GestureRecogniser::Finger* GestureRecogniser::tracked(std::uint32_t id) {
    if (touch_ == Touch::Idle || touch_ == Touch::Finished) return nullptr;
    if (first_.id == id) return &first_;
    if (touch_ == Touch::Scrolling && second_.id == id) return &second_;
    return nullptr;
}

void GestureRecogniser::takeTouch(const PointerMessage& m, double x, double y, std::int64_t nowMs,
                                  std::vector<PointerOutput>& out) {
    if (m.action == PointerAction::Down) {
        // The count check keeps the write below inside down_. A finger turned away here is not in
        // the list, so its later moves and its up are ignored too.
        if (fingerDown(m.id) || downCount_ == kMostFingers) return;
        down_[downCount_++] = m.id;
        if (touch_ == Touch::Idle) {
            // The pointer goes where the finger is at once, so that what
            // follows (a click, a press, a drag) starts there.
            touch_ = Touch::Pending;
            first_ = Finger{m.id, x, y};
            startX_ = x;
            startY_ = y;
            pressedAtMs_ = nowMs;
            out.push_back(moveTo(x, y));
        } else if (touch_ == Touch::Pending) {
            // No button has been pressed while Pending, so scrolling can start with nothing to
            // release. A second finger during a drag is only counted.
            touch_ = Touch::Scrolling;
            second_ = Finger{m.id, x, y};
        }
        return;
    }
    if (!fingerDown(m.id)) return;
    Finger* finger = tracked(m.id);
    if (m.action == PointerAction::Move) {
        if (finger == nullptr) return;
        if (touch_ == Touch::Pending) {
            // Measured from where the finger landed, not from its last message, so a slow creep
            // adds up to a drag.
            if (!wandered(startX_, startY_, x, y)) return;
            touch_ = Touch::Dragging;
            // The press comes before the move, so the drag takes hold at the starting point and
            // not where the slop was exceeded.
            out.push_back(button(PointerOutput::Press, Button::Left));
            finger->x = x;
            finger->y = y;
            out.push_back(moveTo(x, y));
        } else if (touch_ == Touch::Dragging) {
            finger->x = x;
            finger->y = y;
            out.push_back(moveTo(x, y));
        } else if (touch_ == Touch::Scrolling) {
            // The middle of the two fingers moves by half of one finger's
            // move; content follows the fingers, so the wheel goes the
            // other way.
            const double dx = (x - finger->x) / 2, dy = (y - finger->y) / 2;
            finger->x = x;
            finger->y = y;
            if (dx == 0 && dy == 0) return;
            PointerOutput wheel;
            wheel.kind = PointerOutput::Wheel;
            // One finger moving 10 pixels down gives dy 5 and wheelY -5. Subtracting from 0.0
            // keeps an unmoved axis at plain zero, where a minus sign would give negative zero.
            wheel.wheelX = 0.0 - dx;
            wheel.wheelY = 0.0 - dy;
            out.push_back(wheel);
        }
        return;
    }
    // Up or cancel.
    liftFinger(m.id);
    // Lifting either tracked finger ends the gesture, while an untracked third one leaves it
    // running.
    if (finger != nullptr) {
        const bool cancelled = m.action == PointerAction::Cancel;
        if (touch_ == Touch::Pending) {
            // A cancelled touch must not click, but a cancelled drag still has to release its
            // button below.
            if (!cancelled) click(Button::Left, out);
        } else if (touch_ == Touch::Dragging) {
            out.push_back(button(PointerOutput::Release, Button::Left));
        }
        touch_ = Touch::Finished;
    }
    // Fingers left over from a finished gesture cannot start another; all must be lifted first.
    if (downCount_ == 0) touch_ = Touch::Idle;
}

void GestureRecogniser::takeMouse(const PointerMessage& m, double x, double y, std::vector<PointerOutput>& out) {
    out.push_back(moveTo(x, y));
    // A cancel counts as no buttons, so the loop releases whatever was held.
    const std::uint16_t now = m.action == PointerAction::Cancel ? 0 : m.buttons;
    for (const MouseButton& b : kMouseButtons) {
        // Only changed bits produce output: going from 1 to 3 presses the right button and leaves
        // the left one alone.
        if ((now & b.bit) && !(mouseButtons_ & b.bit)) out.push_back(button(PointerOutput::Press, b.button));
        if (!(now & b.bit) && (mouseButtons_ & b.bit)) out.push_back(button(PointerOutput::Release, b.button));
    }
    mouseButtons_ = now;
}

void GestureRecogniser::takePen(const PointerMessage& m, double x, double y, std::vector<PointerOutput>& out) {
    const bool touching =
        m.action != PointerAction::Cancel && m.action != PointerAction::Up && (m.buttons & kButtonLeft);
    PointerOutput move = moveTo(x, y);
    move.pen = true;
    move.pressure = touching ? m.pressure : 0;
    move.tiltX = m.tiltX;
    move.tiltY = m.tiltY;
    // The move goes first, so a press or release takes effect at the new position.
    out.push_back(move);
    if (touching && !penHolds_) {
        // The barrel button held as the tip touches makes it a right click.
        penButton_ = (m.buttons & kButtonRight) ? Button::Right : Button::Left;
        penHolds_ = true;
        out.push_back(button(PointerOutput::Press, penButton_));
    } else if (!touching && penHolds_) {
        penHolds_ = false;
        // Releases the button chosen at the press, even if the barrel button has changed since.
        out.push_back(button(PointerOutput::Release, penButton_));
    }
}

void GestureRecogniser::tick(std::int64_t nowMs, std::vector<PointerOutput>& out) {
    // For a finger down at 1000 ms, 1499 does nothing and 1500 clicks. Finished then keeps the
    // lift from adding a left click.
    if (touch_ != Touch::Pending || nowMs - pressedAtMs_ < kLongPressMs) return;
    click(Button::Right, out);
    touch_ = Touch::Finished;
}

std::int64_t GestureRecogniser::deadlineMs() const {
    // Uses the same sum as tick, so a call at exactly this time is late enough.
    return touch_ == Touch::Pending ? pressedAtMs_ + kLongPressMs : -1;
}

void GestureRecogniser::end(std::vector<PointerOutput>& out) {
    // A drag is the only touch state that holds a button; clicks release theirs at once.
    if (touch_ == Touch::Dragging) out.push_back(button(PointerOutput::Release, Button::Left));
    for (const MouseButton& b : kMouseButtons)
        if (mouseButtons_ & b.bit) out.push_back(button(PointerOutput::Release, b.button));
    if (penHolds_) out.push_back(button(PointerOutput::Release, penButton_));
    *this = GestureRecogniser();
}

}  // namespace input
